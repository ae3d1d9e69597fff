#pragma once

#include <string>

#include "session/terminal_session.h"

namespace corvane::ui {

// A download item's text naming where the copy lands: "下载到本地 (~/下载)"; the bare `action`
// while the session has not learnt its download folder.
std::string DownloadLabel(const std::string& action, const session::TerminalSession& s);

}  // namespace corvane::ui
