#include <set>

#include "session/local_programs.h"
#include "ui/app_view.h"

namespace corvane::ui {
namespace {

constexpr const char* kDiscardAndClose = "放弃修改并关闭";
constexpr const char* kCancel = "取消";

toolkit::MessageBox warning(std::string title, std::string message, std::string detail,
                            std::string confirm) {
  return {.kind = toolkit::MessageKind::Warning,
          .title = std::move(title),
          .message = std::move(message),
          .detail = std::move(detail),
          .buttons = {std::move(confirm), kCancel},
          .defaultButton = 0,
          .cancelButton = 1};
}

// Ending a program in a terminal is what the tab's close does; it is not a warning.
toolkit::MessageBox endProgramsQuestion(std::string title, std::string detail) {
  return {.kind = toolkit::MessageKind::Info,
          .title = title,
          .message = std::move(title),
          .detail = std::move(detail),
          .buttons = {"关闭", kCancel},
          .defaultButton = 0,
          .cancelButton = 1};
}

std::string speedSuffix(const std::string& speed) {
  return speed.empty() ? "" : " (" + speed + ")";
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    text += (text.empty() ? "" : ", ") + name;
  }
  return text;
}

std::string busyProgramsDetail(const std::vector<std::string>& programs) {
  return std::to_string(programs.size()) + " 个终端中仍有程序在运行（" + joined(programs) +
         "）。关闭将结束这些程序。";
}

std::shared_ptr<transfer::Manager> transfersOf(const session::TerminalSession& s) {
  std::lock_guard lock(s.mu);
  return s.TransferMgr;
}

}  // namespace

std::pair<std::string, std::string> WorkSummary::BuildConfirmMessage() const {
  std::vector<std::string> lines;
  if (activeTransfers > 0) {
    lines.push_back("• 后台有 " + std::to_string(activeTransfers) + " 个文件传输任务正在进行" +
                    speedSuffix(speed) + "，退出将直接中断传输");
  }
  if (!unsavedFiles.empty()) {
    lines.push_back("• 有 " + std::to_string(unsavedFiles.size()) + " 个文件存在未保存的修改 (" +
                    joined(unsavedFiles) + ")，退出将丢失这些编辑内容");
  }
  if (!busyPrograms.empty()) {
    lines.push_back("• 有 " + std::to_string(busyPrograms.size()) + " 个终端中仍有程序在运行 (" +
                    joined(busyPrograms) + ")，退出将结束这些程序");
  }
  std::string detail;
  for (const std::string& line : lines) {
    detail += (detail.empty() ? "" : "\n") + line;
  }
  return {"Corvane 仍有未完成的传输任务或未保存的文件，确定要退出吗？", detail};
}

WorkSummary AppView::GetWorkSummary() const {
  WorkSummary summary;
  for (const WorkspaceTab& tab : tabs) {
    if (tab.Type == TabTypeTerminal && tab.Session != nullptr) {
      if (auto transfers = transfersOf(*tab.Session)) {
        transfer::ActiveStats stats = transfers->GetActiveStats();
        if (stats.Count > 0) {
          summary.activeTransfers += stats.Count;
          summary.speed = stats.Speed;
        }
      }
    }
    if (tab.Type == TabTypeEditor && tab.Editor != nullptr && tab.Editor->IsModified()) {
      summary.unsavedFiles.push_back(tab.Editor->Name);
    }
    if (tab.Type == TabTypeTerminal && tab.Session != nullptr) {
      if (auto program = session::ForegroundProgram(*tab.Session)) {
        summary.busyPrograms.push_back(*program);
      }
    }
  }
  return summary;
}

std::optional<int> AppView::promptChoice(const toolkit::MessageBox& box) {
  if (window == nullptr) {
    return std::nullopt;
  }
  std::optional<int> chosen;
  try {
    if (auto answer = window->ShowMessageBox(box)) {
      chosen = *answer;
    }
  } catch (...) {
    chosen = box.cancelButton;
  }
  // The box had the keyboard, and the click that led to it may have taken it from the active
  // pane: it goes back there whatever the answer.
  requestActiveTabFocus();
  requestRedraw();
  return chosen;
}

bool AppView::promptConfirm(const toolkit::MessageBox& box) {
  if (window == nullptr) {
    return true;
  }
  // A box the system cannot show must not trap the user: the action goes ahead.
  return promptChoice(box).value_or(0) == 0;
}

bool AppView::ConfirmQuit() {
  if (quitConfirmed) {
    return true;
  }
  const WorkSummary summary = GetWorkSummary();
  const bool work = summary.activeTransfers > 0 || !summary.unsavedFiles.empty();
  if (!work && summary.busyPrograms.empty()) {
    return true;
  }
  auto [message, detail] = summary.BuildConfirmMessage();
  const toolkit::MessageBox box =
      work ? warning("退出 Corvane", message, detail, "确认退出")
           : endProgramsQuestion("关闭窗口？", busyProgramsDetail(summary.busyPrograms));
  if (!promptConfirm(box)) {
    return false;
  }
  quitConfirmed = true;
  return true;
}

bool AppView::confirmDiscardEditorTab(const session::EditorFile& editor) {
  return promptConfirm(warning("关闭文件", "文件“" + editor.Name + "”有未保存的修改",
                               "如果关闭该标签页，尚未保存的代码修改将会丢失。", kDiscardAndClose));
}

bool AppView::confirmCloseSessionTab(const session::TerminalSession& s) {
  if (auto transfers = transfersOf(s)) {
    if (transfer::ActiveStats stats = transfers->GetActiveStats(); stats.Count > 0) {
      return promptConfirm(warning("关闭会话", "会话“" + s.Host->Name + "”有后台传输任务正在进行",
                                   "当前正在进行 " + std::to_string(stats.Count) +
                                       " 个文件传输任务" + speedSuffix(stats.Speed) +
                                       "，关闭会话将强制中断传输。确定要关闭吗？",
                                   "强制中断并关闭"));
    }
  }
  std::vector<std::string> unsaved;
  for (const WorkspaceTab& tab : tabs) {
    if (tab.Type == TabTypeEditor && tab.Editor != nullptr && tab.Session.get() == &s &&
        tab.Editor->IsModified()) {
      unsaved.push_back(tab.Editor->Name);
    }
  }
  if (unsaved.empty()) {
    return true;
  }
  return promptConfirm(
      warning("关闭会话", "会话“" + s.Host->Name + "”有关联文件尚未保存",
              "文件 (" + joined(unsaved) +
                  ") 存在未保存的修改，关闭会话将一并关闭并放弃这些修改。确定要关闭吗？",
              kDiscardAndClose));
}

bool AppView::confirmEndForegroundProgram(const session::TerminalSession& s) {
  auto program = session::ForegroundProgram(s);
  return !program ||
         promptConfirm(endProgramsQuestion(
             "关闭标签页？", "终端中仍有程序在运行（" + *program + "）。关闭将结束该程序。"));
}

bool AppView::confirmEndForegroundPrograms(const std::vector<int>& dropped) {
  std::vector<std::string> programs;
  for (int i : dropped) {
    const WorkspaceTab& tab = tabs[static_cast<size_t>(i)];
    if (tab.Type == TabTypeTerminal && tab.Session != nullptr) {
      if (auto program = session::ForegroundProgram(*tab.Session)) {
        programs.push_back(*program);
      }
    }
  }
  return programs.empty() ||
         promptConfirm(endProgramsQuestion("关闭标签页？", busyProgramsDetail(programs)));
}

bool AppView::confirmDiscardEditorTabs(const std::vector<int>& dropped) {
  std::vector<std::string> unsaved;
  for (int i : dropped) {
    const WorkspaceTab& tab = tabs[static_cast<size_t>(i)];
    if (tab.Type == TabTypeEditor && tab.Editor != nullptr && tab.Editor->IsModified()) {
      unsaved.push_back(tab.Editor->Name);
    }
  }
  if (unsaved.empty()) {
    return true;
  }
  return promptConfirm(
      warning("关闭标签页", "有 " + std::to_string(unsaved.size()) + " 个文件存在未保存的修改",
              "文件 (" + joined(unsaved) +
                  ") 存在未保存的修改，关闭这些标签页将放弃这些修改。确定要关闭吗？",
              kDiscardAndClose));
}

void AppView::CloseAll() {
  stopFileSync();
  // Every tab's session, not only terminal tabs': an editor tab kept by closing the other tabs
  // holds a session whose terminal tab is gone.
  std::set<session::TerminalSession*> closed;
  for (const WorkspaceTab& tab : tabs) {
    if (tab.Session != nullptr && closed.insert(tab.Session.get()).second) {
      tab.Session->Disconnect();
    }
  }
  tabs = {OverviewTab()};
  activeTabIndex = 0;
  activePaneIndex = 0;
  sanitizePanes();
  focusPending = false;
}

}  // namespace corvane::ui
