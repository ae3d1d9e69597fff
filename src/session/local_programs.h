#pragma once

#include <optional>
#include <string>

#include "session/terminal_session.h"

namespace corvane::session {

// The name of the program a local terminal runs in its foreground while that is not the
// terminal's own shell; none while the shell waits for a command, and for SSH, piped or ended
// terminals.
std::optional<std::string> ForegroundProgram(const TerminalSession& s);

// Where a local terminal is: the directory of its foreground program, which is the shell's
// while it waits; empty when unknown.
std::string TerminalWorkingDir(const TerminalSession& s);

}  // namespace corvane::session
