#include "session/shell_dir.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/util/proc_stat.h"

namespace corvane::session {
namespace {

// /proc files report a size of 0 and are read to their end; none of these is long.
constexpr std::int64_t kProcFileLimit = 64 << 10;

// Programs that stand for another machine or a multiplexer: their directory is not the shell's.
constexpr std::array<std::string_view, 7> kElsewhere{"ssh",    "mosh-client", "mosh",   "tmux",
                                                     "screen", "docker",      "kubectl"};

std::optional<util::ProcStat> statOf(sftp::Client& client, const std::string& pid) {
  auto line = client.ReadFile("/proc/" + pid + "/stat", kProcFileLimit);
  return line ? util::ParseProcStat(*line) : std::nullopt;
}

// The child of the SFTP server's parent that has a terminal: the session's shell.
std::optional<util::ProcStat> sessionShell(sftp::Client& client) {
  const auto self = statOf(client, "self");
  if (!self || self->ppid <= 1) {
    return std::nullopt;
  }
  const std::string parent = std::to_string(self->ppid);
  auto children =
      client.ReadFile("/proc/" + parent + "/task/" + parent + "/children", kProcFileLimit);
  if (!children) {
    return std::nullopt;
  }
  for (long pid : util::ParsePidList(*children)) {
    if (pid == self->pid) {
      continue;
    }
    if (auto child = statOf(client, std::to_string(pid)); child && child->ttyNr != 0) {
      return child;
    }
  }
  return std::nullopt;
}

std::optional<std::string> dirOf(sftp::Client& client, long pid) {
  auto dir = client.RealPath("/proc/" + std::to_string(pid) + "/cwd");
  return dir ? std::optional(*dir) : std::nullopt;
}

}  // namespace

std::optional<std::string> RemoteShellDir(sftp::Client& client, long& knownShell) {
  std::optional<util::ProcStat> shell;
  if (knownShell > 0) {
    shell = statOf(client, std::to_string(knownShell));
  }
  if (!shell || shell->ttyNr == 0) {
    shell = sessionShell(client);
  }
  if (!shell) {
    knownShell = 0;
    return std::nullopt;
  }
  knownShell = shell->pid;
  if (shell->tpgid > 0 && shell->tpgid != shell->pid) {
    const auto program = statOf(client, std::to_string(shell->tpgid));
    if (program && std::ranges::find(kElsewhere, program->comm) == kElsewhere.end()) {
      if (auto dir = dirOf(client, shell->tpgid)) {
        return dir;
      }
    }
  }
  return dirOf(client, shell->pid);
}

}  // namespace corvane::session
