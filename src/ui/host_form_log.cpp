/*
 * Draws the session log part of the host dialog and works out the folder to save. An empty saved
 * folder stands for no logging: resetHostLog derives the tick from it, and logFolderToSave gives
 * it back for an unticked box. The folder chooser answers through a callback that writes into the
 * same HostFormLog the field edits.
 */
#include "ui/host_form_log.h"

#include <filesystem>
#include <string_view>
#include <utility>

#include "core/util/text.h"
#include "session/session_log.h"
#include "toolkit/layout.h"
#include "toolkit/text.h"
#include "toolkit/widgets.h"
#include "ui/buttons.h"
#include "ui/theme.h"

namespace corvane::ui {
namespace {

using toolkit::Align;
using toolkit::Element;
using toolkit::Style;

// "~name/logs" does not count: it is not absolute either, so logFolderToSave refuses it.
bool fromHome(std::string_view folder) {
  return folder == "~" || folder.starts_with("~/");
}

// The folder in the field when there is one, else the home directory. Not looked up on disk:
// the chooser, on its own thread, copes with a folder that is not there.
std::string chooserStart(const std::string& typed) {
  const std::string folder(util::TrimSpace(typed));
  return session::LogFolderPath(folder.empty() ? "~" : folder);
}

void chooseFolder(toolkit::FileDialogs& dialogs, HostFormLog& log) {
  toolkit::OpenFileOptions options;
  options.title = "选择会话日志文件夹";
  options.startFolder = chooserStart(log.folder);
  options.directories = true;
  // The form outlives the dialogs: they are answered only while the view stands.
  dialogs.Open(std::move(options), [&log](const toolkit::FileDialogResult& chosen) {
    // A result without a folder leaves the typed text as it was.
    if (chosen && !chosen->empty()) {
      log.folder = chosen->front();
    }
  });
}

}  // namespace

void resetHostLog(HostFormLog& log, const std::string& savedFolder) {
  log = {.enabled = !savedFolder.empty(), .folder = savedFolder};
}

std::expected<std::string, std::string> logFolderToSave(const HostFormLog& log) {
  if (!log.enabled) {
    return std::string();
  }
  // Trimmed before both checks, so blanks alone count as empty and " ~/logs " is saved as
  // "~/logs".
  std::string folder(util::TrimSpace(log.folder));
  if (folder.empty()) {
    return std::unexpected("请填写会话日志文件夹");
  }
  // A relative path such as "logs" would depend on the directory the program was started in.
  if (!fromHome(folder) && !std::filesystem::path(folder).is_absolute()) {
    return std::unexpected("请填写会话日志文件夹的完整路径，如 ~/corvane-logs");
  }
  return folder;
}

bool renderHostLogSection(toolkit::Frame& f, const toolkit::Theme& t, HostFormLog& log,
                          toolkit::FileDialogs& dialogs, bool takeFocus) {
  bool submitted = false;
  toolkit::Checkbox(f, log.enabled, "自动记录会话日志", "host_form_log");
  // The text stays in log.folder while the box is unticked, so ticking it again brings it back;
  // logFolderToSave ignores it meanwhile.
  if (!log.enabled) {
    return false;
  }
  Style row;
  row.gap = 2 * spacing(t);
  row.align = Align::Center;
  toolkit::Row(f, row, [&](const Element&) {
    submitted = toolkit::TextInput(f, log.folder,
                                   {.placeholder = "~/corvane-logs",
                                    .grow = 1,
                                    .takeFocus = takeFocus,
                                    .key = "host_form_log_dir"})
                    .submitted;
    if (secondaryButton(f, "浏览…", {.key = "host_form_log_browse"}).Clicked) {
      chooseFolder(dialogs, log);
    }
  });
  toolkit::Text(f, "每次连接时以纯文本记录，文件名为主机别名加连接时间",
                {.size = 11, .color = t.TextMuted, .wrap = true});
  return submitted;
}

}  // namespace corvane::ui
