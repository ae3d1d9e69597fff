#pragma once

#include <expected>
#include <string>

#include "toolkit/file_dialog.h"
#include "toolkit/frame.h"
#include "toolkit/theme.h"

namespace corvane::ui {

// The host dialog's standing session log: whether each connection records itself, and the
// folder as typed ("~/" stays as it is: it is read where the log is made).
struct HostFormLog {
  bool enabled = false;
  std::string folder;
};

// Starts the section over on a host's saved folder; none leaves the box empty.
void resetHostLog(HostFormLog& log, const std::string& savedFolder);

// The folder the host is saved with, empty when the box is not ticked; the message for the
// form when the ticked box has no usable folder.
std::expected<std::string, std::string> logFolderToSave(const HostFormLog& log);

// "自动记录会话日志" and, once ticked, the folder with "浏览…", which opens the desktop's folder
// chooser through `dialogs`. True when Enter was pressed in the folder field.
bool renderHostLogSection(toolkit::Frame& f, const toolkit::Theme& t, HostFormLog& log,
                          toolkit::FileDialogs& dialogs, bool takeFocus);

}  // namespace corvane::ui
