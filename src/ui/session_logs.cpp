/*
 * Ties session logs to the rest of the view: it opens the log dialog with a default folder, serves
 * its browse button through the system file dialog, and watches running logs for failures. A
 * failed log is stopped and reported in a message box.
 */
#include <filesystem>

#include "platform/dirs.h"
#include "ui/app_view.h"

namespace corvane::ui {

void AppView::openSessionLogDialogFor(const std::shared_ptr<session::TerminalSession>& s) {
  openSessionLogDialog(sessionLogDialog, s, platform::HomeDir().value_or("/tmp"));
}

void AppView::chooseLogPath(const std::string& start,
                            std::function<void(const std::string&)> chosen) {
  // "/home/u/logs/a.log" gives the folder "/home/u/logs" and the name "a.log". A path ending in a
  // slash has no file name and gets the fallback below.
  const std::filesystem::path path(start);
  toolkit::OpenFileOptions options;
  options.title = "保存会话日志";
  options.acceptLabel = "保存";
  options.startFolder = path.parent_path().string();
  options.saveName = path.filename().string();
  if (options.saveName.empty()) {
    options.saveName = "session.log";
  }
  fileDialogs.Open(std::move(options),
                   [chosen = std::move(chosen)](const toolkit::FileDialogResult& result) {
                     // A cancelled dialog or an empty choice never reaches `chosen`, which keeps
                     // the promise made for ChooseSavePath.
                     if (result && !result->empty()) {
                       chosen(result->front());
                     }
                   });
}

void AppView::followSessionLogs() {
  for (const WorkspaceTab& tab : tabs) {
    if (tab.Type != TabTypeTerminal || tab.Session == nullptr) {
      continue;
    }
    auto log = tab.Session->CurrentLog();
    if (log == nullptr) {
      continue;
    }
    if (auto failure = log->Failure()) {
      // Stopped before the message goes up: a failed log left in place would be reported again on
      // each later call.
      tab.Session->StopLog();
      toolkit::MessageBox box;
      box.kind = toolkit::MessageKind::Error;
      box.title = "会话日志";
      box.message = "会话日志已停止记录";
      box.detail = *failure;
      box.buttons = {"确定"};
      box.cancelButton = 0;
      ask(box, [](std::optional<int>) {});
    }
  }
}

}  // namespace corvane::ui
