// The file panel follows the shell: the directory the shell reports (OSC 7 and its like), else
// the one /proc tells, locally or over SFTP on the server, with nothing set up there.
#include <utility>

#include "session/local_programs.h"
#include "session/shell_dir.h"
#include "session/terminal_session.h"

namespace corvane::session {

void TerminalSession::noteReportedDir(std::uint64_t gen,
                                      const toolkit::terminal::ReportedDir& dir) {
  std::lock_guard lock(mu);
  if (gen != startGen) {
    return;
  }
  if (!dir.host.empty()) {
    if (!shellReportHost) {
      shellReportHost = dir.host;
    } else if (*shellReportHost != dir.host) {
      return;
    }
  }
  shellReportedDir = dir.path;
}

std::optional<std::string> TerminalSession::shellDir() {
  std::shared_ptr<sftp::Client> client;
  {
    std::lock_guard lock(mu);
    if (shellReportedDir) {
      return shellReportedDir;
    }
    client = SFTPClient;
  }
  if (isLocal()) {
    std::string dir = TerminalWorkingDir(*this);
    return dir.empty() ? std::nullopt : std::optional(dir);
  }
  if (client == nullptr) {
    return std::nullopt;
  }
  if (std::exchange(remoteShellClient, client.get()) != client.get()) {
    remoteShellPid = 0;  // a new connection, a new shell
  }
  return RemoteShellDir(*client, remoteShellPid);
}

void TerminalSession::followShell() {
  {
    std::lock_guard lock(mu);
    if (!FollowShellDir || !Connected) {
      return;
    }
  }
  const std::optional<std::string> dir = shellDir();
  if (!dir) {
    return;
  }
  {
    std::lock_guard lock(mu);
    if (*dir == std::exchange(lastShellDir, *dir) || *dir == CurrentDir) {
      return;
    }
    resetDirState(*dir);
  }
  notifyDirChanged(*dir);
}

}  // namespace corvane::session
