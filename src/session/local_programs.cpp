/*
 * Finds which process a connected terminal has in front and turns it into a name or a directory.
 * Both lookups go through processesOf, which copies the view's pointer under the session's lock
 * and queries the view after letting go of it.
 */
#include "session/local_programs.h"

#include "platform/process_info.h"

namespace corvane::session {
namespace {

std::optional<toolkit::terminal::LocalProcesses> processesOf(const TerminalSession& s) {
  std::shared_ptr<toolkit::terminal::View> term;
  {
    std::lock_guard lock(s.mu);
    if (!s.Connected) {
      return std::nullopt;
    }
    term = s.Term;
  }
  return term ? term->Processes() : std::nullopt;
}

}  // namespace

std::optional<std::string> ForegroundProgram(const TerminalSession& s) {
  auto processes = processesOf(s);
  // Equal ids mean the shell itself is in front.
  if (!processes || processes->foreground == processes->program) {
    return std::nullopt;
  }
  std::string name = platform::ProcessName(processes->foreground);
  // A job whose leader has gone may still run in its group.
  return name.empty() ? std::to_string(processes->foreground) : name;
}

std::string TerminalWorkingDir(const TerminalSession& s) {
  auto processes = processesOf(s);
  if (!processes) {
    return {};
  }
  std::string dir = platform::ProcessWorkingDir(processes->foreground);
  // The shell's directory stands in when the foreground program's comes back empty.
  return dir.empty() ? platform::ProcessWorkingDir(processes->program) : dir;
}

}  // namespace corvane::session
