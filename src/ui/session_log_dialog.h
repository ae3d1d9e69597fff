#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "session/terminal_session.h"
#include "toolkit/frame.h"
#include "toolkit/theme.h"

namespace corvane::ui {

// The dialog that starts recording a tab's session to a file.
struct SessionLogDialogState {
  bool open = false;
  std::weak_ptr<session::TerminalSession> session{};
  std::string path{};
  bool raw = false;  // the program's output byte for byte, escape sequences and all
  std::string error{};
};

// Lets the user choose where to save, starting from a path; `chosen` gets the path chosen, on the
// UI thread, and is not called when the user cancels.
using ChooseSavePath =
    std::function<void(const std::string& start, std::function<void(const std::string&)> chosen)>;

// The mark on a tab whose session is being recorded, naming the file in its tooltip.
void SessionLogMark(toolkit::Frame& f, const toolkit::Theme& t, std::string_view key,
                    const std::string& path);

void openSessionLogDialog(SessionLogDialogState& state,
                          const std::shared_ptr<session::TerminalSession>& s,
                          const std::string& folder);
void renderSessionLogDialog(toolkit::Frame& f, const toolkit::Theme& t,
                            SessionLogDialogState& state, const ChooseSavePath& choose);

}  // namespace corvane::ui
