#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane::session {

// The command a local terminal runs for a host's shell type; empty means the terminal view's
// default shell. Empty or "auto" defers to $CORVANE_SHELL. "cmd" is the login shell ($SHELL,
// else /bin/sh); "powershell" is pwsh when installed; "busybox" runs BusyBox's shell; "bash"
// and "sh" are looked up on PATH; any other name is run as given, so a missing program shows
// its reason in the terminal.
std::vector<std::string> ResolveShell(std::string_view shellType);

}  // namespace corvane::session
