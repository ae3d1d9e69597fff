/*
 * Runs commands to completion and looks up processes through /proc. RunCommand feeds the input
 * from a second thread while it collects the output, then reaps the child. RunsUnder scans the
 * process list by name and climbs the parent links of a match.
 */
#include "support/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

extern char** environ;

namespace corvane::testing {

CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& input) {
  int out[2];
  int in[2];
  // Close-on-exec keeps the pipe ends out of the child, except for the copies that dup2 makes on
  // 0, 1 and 2.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0) {
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);

  std::vector<char*> args;
  for (const auto& a : argv) {
    args.push_back(const_cast<char*>(a.c_str()));
  }
  args.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);

  // Writing from a thread lets the output be read meanwhile; otherwise a large input and a large
  // output could block both processes on full pipes.
  std::thread feeder([fd = in[1], &input] {
    (void)!::write(fd, input.data(), input.size());
    ::close(fd);
  });
  CommandResult result;
  char buf[4096];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) {
    result.output.append(buf, static_cast<size_t>(n));
  }
  ::close(out[0]);
  feeder.join();
  // After a failed spawn no child holds the pipe, so the read above ended at once. There is
  // nothing to wait for, and status stays -1.
  if (spawned != 0) {
    result.output = "cannot start " + argv[0];
    return result;
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

bool RunningAsRoot() {
  return ::geteuid() == 0;
}

namespace {

struct ProcessStat {
  std::string name;
  pid_t parent = 0;
};

std::optional<ProcessStat> readStat(const std::filesystem::path& process) {
  std::ifstream stat(process / "stat");
  std::string line;
  std::getline(stat, line);
  const size_t open = line.find('(');
  // A name may itself hold spaces or brackets, so the last bracket ends it: "42 (a) b) S 7" gives
  // the name "a) b" and the parent 7.
  const size_t close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close + 2 > line.size()) {
    return std::nullopt;
  }
  std::istringstream rest(line.substr(close + 2));
  char state = 0;
  ProcessStat found{line.substr(open + 1, close - open - 1)};
  rest >> state >> found.parent;
  return found;
}

bool descendsFrom(pid_t parent, pid_t ancestor) {
  while (parent > 1 && parent != ancestor) {
    auto stat = readStat(std::filesystem::path("/proc") / std::to_string(parent));
    if (!stat) {
      return false;
    }
    parent = stat->parent;
  }
  return parent == ancestor;
}

}  // namespace

bool RunsUnder(const std::string& name, pid_t ancestor) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
    auto stat = readStat(entry.path());
    // The climb starts at the parent, so the ancestor itself does not count as running under
    // itself. Entries without a readable stat line are skipped.
    if (stat && stat->name == name && descendsFrom(stat->parent, ancestor)) {
      return true;
    }
  }
  return false;
}

}  // namespace corvane::testing
