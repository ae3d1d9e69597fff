/*
 * Decides whether a tab, a group of tabs, a session or the whole window may close, and asks the
 * user when running programs, transfers or unsaved edits would be lost. A confirm method returns
 * true when the caller may close now, and false when a question was put; an agreeing answer then
 * runs the close again through its retry, with a CloseConsent recording what was agreed. Choosing
 * to save queues the close in savesBeforeClose, and settleSavesBeforeClose runs it once the files
 * are saved. Quitting asks about everything in one question and remembers the answer in
 * quitConfirmed.
 */
#include <algorithm>
#include <set>

#include "session/local_programs.h"
#include "ui/app_view.h"

namespace corvane::ui {
namespace {

constexpr const char* kDiscardAndClose = "放弃修改并关闭";
constexpr const char* kCancel = "取消";
constexpr const char* kSave = "保存";

// Button 0 confirms and button 1 cancels. askToQuit and askBeforeClose test the answer against 0,
// so the order is part of their logic.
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

// "保存" first and by default: the safe answer is a key press away.
toolkit::MessageBox unsavedQuestion(std::string title, std::string message, std::string detail,
                                    std::string discard) {
  // Callers read the buttons by position: 0 saves, 1 discards, 2 cancels. Reordering them here
  // means changing askToQuit and askAboutUnsaved too.
  return {.kind = toolkit::MessageKind::Warning,
          .title = std::move(title),
          .message = std::move(message),
          .detail = std::move(detail),
          .buttons = {kSave, std::move(discard), kCancel},
          .defaultButton = 0,
          .cancelButton = 2};
}

// Ending a program in a terminal is what the tab's close does; it is not a warning.
toolkit::MessageBox endProgramsQuestion(std::string title, std::string detail) {
  // Braced initializers are evaluated in order, so the title is copied before the same string is
  // moved into the message.
  return {.kind = toolkit::MessageKind::Info,
          .title = title,
          .message = std::move(title),
          .detail = std::move(detail),
          .buttons = {"关闭", kCancel},
          .defaultButton = 0,
          .cancelButton = 1};
}

// A speed of "3 MB/s" becomes " (3 MB/s)"; an empty one adds nothing, not even the brackets.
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

// The count is the number of entries, not of distinct names: two terminals both running vim read
// as 2 with "vim, vim".
std::string busyProgramsDetail(const std::vector<std::string>& programs) {
  return std::to_string(programs.size()) + " 个终端中仍有程序在运行（" + joined(programs) +
         "）。关闭将结束这些程序。";
}

// The lock covers only the copying of the pointer. Callers query the manager after the lock is
// released, and their shared pointer keeps it alive meanwhile. The result may be null, which
// callers check.
std::shared_ptr<transfer::Manager> transfersOf(const session::TerminalSession& s) {
  std::lock_guard lock(s.mu);
  return s.TransferMgr;
}

// The modified files of the tabs that `holds` picks, each once however many tabs show it.
std::vector<std::shared_ptr<session::EditorFile>> unsavedFilesOf(
    const std::vector<WorkspaceTab>& tabs, const std::function<bool(size_t)>& holds) {
  std::vector<std::shared_ptr<session::EditorFile>> files;
  std::set<const session::EditorFile*> seen;
  for (size_t i = 0; i < tabs.size(); ++i) {
    const auto& file = tabs[i].Editor;
    // The insert has to stay last: a file that `holds` turns down for one tab is then not marked
    // as seen, and another tab showing it can still bring it in. The null test comes before the
    // calls that need a file.
    if (tabs[i].Type == TabTypeEditor && file != nullptr && holds(i) && file->IsModified() &&
        seen.insert(file.get()).second) {
      files.push_back(file);
    }
  }
  return files;
}

std::vector<std::string> namesOf(const std::vector<std::shared_ptr<session::EditorFile>>& files) {
  std::vector<std::string> names;
  for (const auto& file : files) {
    names.push_back(file->Name);
  }
  return names;
}

// A tab found again by what it shows, after tabs may have been opened, moved or closed.
bool sameTab(const WorkspaceTab& a, const WorkspaceTab& b) {
  // Compares the pointers, not the contents, so two buffers with the same file name still count as
  // different tabs.
  return a.Type == b.Type && a.Session == b.Session && a.Editor == b.Editor;
}

}  // namespace

// Adds one line for each kind of work present, so the detail is empty when nothing is pending. The
// message itself is fixed and mentions only transfers and files; askToQuit does not show it when
// programs are all that is running.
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

// Takes a fresh snapshot on each call: transfers are counted per session, unsaved files per buffer
// and programs per terminal tab. A session with 2 transfers that is shown in three tabs adds 2,
// not 6.
WorkSummary AppView::GetWorkSummary() const {
  WorkSummary summary;
  // Every session the window holds, once: an editor tab may be all that is left of one.
  std::set<const session::TerminalSession*> counted;
  for (const WorkspaceTab& tab : tabs) {
    if (tab.Session == nullptr || !counted.insert(tab.Session.get()).second) {
      continue;
    }
    if (auto transfers = transfersOf(*tab.Session)) {
      transfer::ActiveStats stats = transfers->GetActiveStats();
      if (stats.Count > 0) {
        summary.activeTransfers += stats.Count;
        summary.speed = stats.Speed;
      }
    }
  }
  summary.unsavedFiles = namesOf(unsavedFilesOf(tabs, [](size_t) { return true; }));
  for (const WorkspaceTab& tab : tabs) {
    if (tab.Type == TabTypeTerminal && tab.Session != nullptr) {
      if (auto program = session::ForegroundProgram(*tab.Session)) {
        summary.busyPrograms.push_back(*program);
      }
    }
  }
  return summary;
}

// Tells whether the window may close now. When the user answers only after this has returned
// false, the callback requests the close again, and the next call passes at the first test without
// a second question.
bool AppView::ConfirmQuit() {
  if (quitConfirmed) {
    return true;
  }
  if (questionsOpen > 0) {
    return false;  // the question open over the window is answered first
  }
  const WorkSummary summary = GetWorkSummary();
  const bool work = summary.activeTransfers > 0 || !summary.unsavedFiles.empty();
  // Without a window nothing can be asked, so the quit goes ahead even with work pending.
  if ((!work && summary.busyPrograms.empty()) || window == nullptr) {
    return true;
  }
  // Answered before `ask` returns, the answer is this call's; answered later, the window is
  // closed again.
  auto answeredLater = std::make_shared<bool>(false);
  // The flag is shared because the callback can outlive this call. While it is still false the
  // callback only sets quitConfirmed, which the return below hands back; requesting a close then
  // would repeat the one already being decided.
  askToQuit(summary, [this, answeredLater] {
    quitConfirmed = true;
    if (*answeredLater && window != nullptr) {
      window->RequestClose();
    }
  });
  *answeredLater = true;
  return quitConfirmed;
}

// Calls `quit` only on a go-ahead; after a cancel nothing runs and the window stays open. One
// question covers all kinds of work, with a save button only if files are unsaved.
void AppView::askToQuit(const WorkSummary& summary, std::function<void()> quit) {
  auto [message, detail] = summary.BuildConfirmMessage();
  if (summary.unsavedFiles.empty()) {
    ask(summary.activeTransfers > 0
            ? warning("退出 Corvane", message, detail, "确认退出")
            : endProgramsQuestion("关闭窗口？", busyProgramsDetail(summary.busyPrograms)),
        [quit](std::optional<int> chosen) {
          // No answer at all counts as button 0: with no unsaved edits at stake, the quit is not
          // held up.
          if (chosen.value_or(0) == 0) {
            quit();
          }
        });
    return;
  }
  ask(unsavedQuestion("退出 Corvane", message, detail, "确认退出"),
      [this, quit](std::optional<int> chosen) {
        // An empty optional equals neither 0 nor 1, so no answer leaves the window open, just like
        // cancel. The files to save are collected from the tabs as they are when the answer comes,
        // not from the summary.
        if (chosen == 0) {
          // The rest of the question (transfers, programs) was answered with "保存".
          saveThenClose(unsavedFilesOf(tabs, [](size_t) { return true; }), quit);
        } else if (chosen == 1) {
          quit();
        }
      });
}

// Asks a question whose yes, or lack of an answer, sets the one flag `agreed` points to and runs
// `retry`. Returns true only when there is no window to ask in. Otherwise it returns false even if
// the answer came before `ask` returned, because the retry has then already taken over the close.
bool AppView::askBeforeClose(const toolkit::MessageBox& box, CloseConsent consent,
                             bool CloseConsent::*agreed, const CloseRetry& retry) {
  if (window == nullptr) {
    return true;
  }
  ask(box, [consent, agreed, retry](std::optional<int> chosen) mutable {
    if (chosen.value_or(0) == 0) {
      consent.*agreed = true;
      retry(consent);
    }
  });
  return false;
}

// A question that could not be shown throws nothing away.
bool AppView::askAboutUnsaved(const toolkit::MessageBox& box,
                              std::vector<std::shared_ptr<session::EditorFile>> files,
                              CloseConsent consent, const CloseRetry& retry) {
  if (window == nullptr) {
    return true;
  }
  // Saving leaves discardEdits false, so the retried close checks the files again and asks once
  // more if they were edited after the save. Discarding sets the flag, and the retry skips that
  // check.
  ask(box, [this, files = std::move(files), consent, retry](std::optional<int> chosen) mutable {
    if (chosen == 0) {
      saveThenClose(files, [consent, retry] { retry(consent); });
    } else if (chosen == 1) {
      consent.discardEdits = true;
      retry(consent);
    }
  });
  return false;
}

bool AppView::confirmDiscardEditorTab(const session::EditorFile& editor, CloseConsent consent,
                                      const CloseRetry& retry) {
  std::shared_ptr<session::EditorFile> file;
  int holders = 0;
  // Finds the shared pointer behind the reference, which a queued save needs to keep the file
  // alive, and counts the tabs showing it. The pointer stays null if no tab does.
  for (const WorkspaceTab& tab : tabs) {
    if (tab.Editor.get() == &editor) {
      file = tab.Editor;
      ++holders;
    }
  }
  // Another tab keeps the buffer and its edits.
  if (consent.discardEdits || holders > 1 || !editor.IsModified() || file == nullptr) {
    return true;
  }
  return askAboutUnsaved(
      unsavedQuestion("关闭文件", "文件“" + editor.Name + "”有未保存的修改",
                      "如果关闭该标签页，尚未保存的代码修改将会丢失。", kDiscardAndClose),
      {file}, consent, retry);
}

// Asks one question at a time, transfers before edits. With 2 transfers and one unsaved file, the
// first call asks about the transfers, the retry has cutTransfers set and asks about the file, and
// choosing discard leads to a third call that returns true.
bool AppView::confirmCloseSessionTab(const session::TerminalSession& s, CloseConsent consent,
                                     const CloseRetry& retry) {
  if (auto transfers = transfersOf(s); transfers != nullptr && !consent.cutTransfers) {
    if (transfer::ActiveStats stats = transfers->GetActiveStats(); stats.Count > 0) {
      return askBeforeClose(
          warning("关闭会话", "会话“" + s.Host->Name + "”有后台传输任务正在进行",
                  "当前正在进行 " + std::to_string(stats.Count) + " 个文件传输任务" +
                      speedSuffix(stats.Speed) + "，关闭会话将强制中断传输。确定要关闭吗？",
                  "强制中断并关闭"),
          consent, &CloseConsent::cutTransfers, retry);
    }
  }
  auto unsaved = unsavedFilesOf(tabs, [this, &s](size_t i) { return tabs[i].Session.get() == &s; });
  if (consent.discardEdits || unsaved.empty()) {
    return true;
  }
  const std::string names = joined(namesOf(unsaved));
  return askAboutUnsaved(
      unsavedQuestion(
          "关闭会话", "会话“" + s.Host->Name + "”有关联文件尚未保存",
          "文件 (" + names + ") 存在未保存的修改，关闭会话将一并关闭并放弃这些修改。确定要关闭吗？",
          kDiscardAndClose),
      std::move(unsaved), consent, retry);
}

bool AppView::confirmEndForegroundProgram(const session::TerminalSession& s, CloseConsent consent,
                                          const CloseRetry& retry) {
  // Once ending programs is agreed, the terminal is not queried again; the program is then empty
  // and the method returns true.
  auto program = consent.endPrograms ? std::nullopt : session::ForegroundProgram(s);
  return !program ||
         askBeforeClose(endProgramsQuestion("关闭标签页？", "终端中仍有程序在运行（" + *program +
                                                                "）。关闭将结束该程序。"),
                        consent, &CloseConsent::endPrograms, retry);
}

// Puts a single question for all the dropped terminals. The indices must be valid for `tabs` as it
// is now, since they are used without a range check.
bool AppView::confirmEndForegroundPrograms(const std::vector<int>& dropped, CloseConsent consent,
                                           const CloseRetry& retry) {
  std::vector<std::string> programs;
  for (int i : dropped) {
    const WorkspaceTab& tab = tabs[static_cast<size_t>(i)];
    if (!consent.endPrograms && tab.Type == TabTypeTerminal && tab.Session != nullptr) {
      if (auto program = session::ForegroundProgram(*tab.Session)) {
        programs.push_back(*program);
      }
    }
  }
  return programs.empty() ||
         askBeforeClose(endProgramsQuestion("关闭标签页？", busyProgramsDetail(programs)), consent,
                        &CloseConsent::endPrograms, retry);
}

bool AppView::confirmDiscardEditorTabs(const std::vector<int>& dropped, CloseConsent consent,
                                       const CloseRetry& retry) {
  // Suppose tabs 1 and 2 show the same modified file. Dropping only tab 1 puts the file in this
  // set through tab 2, so nothing is asked; dropping both leaves it out, and the file is listed
  // once. Tabs without an editor add a null pointer, which matches nothing because unsavedFilesOf
  // rejects null files first.
  std::set<const session::EditorFile*> kept;
  for (size_t i = 0; i < tabs.size(); ++i) {
    if (std::find(dropped.begin(), dropped.end(), static_cast<int>(i)) == dropped.end()) {
      kept.insert(tabs[i].Editor.get());
    }
  }
  // A file another kept tab still shows loses nothing.
  auto unsaved = unsavedFilesOf(tabs, [&](size_t i) {
    return std::find(dropped.begin(), dropped.end(), static_cast<int>(i)) != dropped.end() &&
           !kept.contains(tabs[i].Editor.get());
  });
  if (consent.discardEdits || unsaved.empty()) {
    return true;
  }
  const std::string names = joined(namesOf(unsaved));
  return askAboutUnsaved(
      unsavedQuestion(
          "关闭标签页", "有 " + std::to_string(unsaved.size()) + " 个文件存在未保存的修改",
          "文件 (" + names + ") 存在未保存的修改，关闭这些标签页将放弃这些修改。确定要关闭吗？",
          kDiscardAndClose),
      std::move(unsaved), consent, retry);
}

// Indices can shift while a question is open, so the retry remembers what the tab showed and looks
// for it again. Asked about index 3, with tab 1 closed meanwhile, it closes index 2; if the tab is
// gone, it does nothing. The copied tab also keeps its session and buffer alive, so no new object
// can take their addresses and be mistaken for them.
CloseRetry AppView::retryOnTab(int tabIndex, void (AppView::*close)(int, CloseConsent)) {
  // For the overview tab at 0 or an index outside the list there is nothing to look up, so the
  // index is passed on as given.
  if (tabIndex < 1 || tabIndex >= static_cast<int>(tabs.size())) {
    return [this, close, tabIndex](CloseConsent consent) { (this->*close)(tabIndex, consent); };
  }
  return [this, close, shown = tabs[static_cast<size_t>(tabIndex)]](CloseConsent consent) {
    for (int i = 1; i < static_cast<int>(tabs.size()); ++i) {
      if (sameTab(tabs[static_cast<size_t>(i)], shown)) {
        (this->*close)(i, consent);
        // The close may have changed `tabs`, so the loop must not go on.
        return;
      }
    }
  };
}

// Starts the saves and queues `close` behind them, but never calls it here. The queue entry shares
// ownership of the files until settleSavesBeforeClose removes it.
void AppView::saveThenClose(std::vector<std::shared_ptr<session::EditorFile>> files,
                            std::function<void()> close) {
  for (const auto& file : files) {
    file->Save();
  }
  savesBeforeClose.push_back({std::move(files), std::move(close)});
}

// Needs calling repeatedly while saves are under way: an entry still running is stepped over and
// looked at again on the next call.
void AppView::settleSavesBeforeClose() {
  for (size_t i = 0; i < savesBeforeClose.size();) {
    std::shared_ptr<session::EditorFile> failed;
    const SavesState state = SavesStateOf(savesBeforeClose[i], &failed);
    if (state == SavesState::Running) {
      ++i;
      continue;
    }
    // The callback is moved out and its entry erased before it runs, because the close may queue
    // further saves and make the vector reallocate.
    const std::function<void()> close = std::move(savesBeforeClose[i].close);
    savesBeforeClose.erase(savesBeforeClose.begin() + static_cast<std::ptrdiff_t>(i));
    if (state == SavesState::Saved) {
      close();
      i = 0;  // the close may have changed the tabs and started other saves
    } else {
      // A failed save drops the close, so the tab stays open and is brought forward. The index is
      // not advanced, because the erase moved the next entry into this position.
      showEditorOf(*failed);
    }
  }
}

// If several tabs show the file the first is activated; if none does any more, nothing happens.
void AppView::showEditorOf(const session::EditorFile& file) {
  for (int i = 1; i < static_cast<int>(tabs.size()); ++i) {
    if (tabs[static_cast<size_t>(i)].Editor.get() == &file) {
      switchActivePaneToTab(i);
      return;
    }
  }
}

// Asks nothing, so any confirmation has to come before the call.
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
  // The sessions are disconnected above while the tabs still hold them. The list and both indices
  // are reset before sanitizePanes runs, so that it works on the final state.
  tabs = {OverviewTab()};
  activeTabIndex = 0;
  activePaneIndex = 0;
  sanitizePanes();
  focusPending = false;
}

}  // namespace corvane::ui
