#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane::session {

struct ShellChoice {
  std::vector<std::string> argv;  // argv[0] is the program's path
  bool utf8 = false;              // speaks UTF-8 whatever the locale's character set
};

// The shell the pipe shell runs for a host's shell type; empty or "auto" defers to
// $CORVANE_SHELL. "cmd" is the user's login shell, "powershell" is pwsh when installed,
// "busybox" is the carried BusyBox, "bash" and "sh" are the system's own; anything else, or a
// named shell that is missing, gets the automatic choice: the carried BusyBox, a busybox on the
// search path, bash, the login shell.
ShellChoice FindShell(std::string_view shellType);

// The command a local terminal on a pty runs for a host's shell type; $CORVANE_SHELL plays no
// part. Empty or "auto" is DefaultShell; names are mapped as for FindShell, and any other name
// is run as given, so a missing program shows its reason in the terminal.
std::vector<std::string> ResolveShell(std::string_view shellType);

// The first of $SHELL, bash and sh that the search path has; empty when none.
std::vector<std::string> DefaultShell();

}  // namespace corvane::session
