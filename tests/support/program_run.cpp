/*
 * Starts a program with an adjusted environment and follows its standard error through a pipe.
 * There is no reader thread: output is gathered in readSome, which the waiting methods and Stderr
 * call, and collects in errText. Once the child has been reaped, exited is set, so that its pid is
 * not signalled or waited for again.
 */
#include "support/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/environment.h"

extern char** environ;

namespace corvane::testing {
namespace {

using Clock = std::chrono::steady_clock;

// In a sanitizer build the program still reports memory errors but not leaks: at exit SDL
// unloads the system's GL driver, whose leftovers show up without a module that a suppression
// could name. Our own code's leaks are caught by the test programs, which run it in-process.
std::string withoutLeakCheck(const char* asanOptions) {
  std::string options = asanOptions != nullptr ? asanOptions : "";
  return "ASAN_OPTIONS=" + options + (options.empty() ? "" : ":") + "detect_leaks=0";
}

std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extra) {
  std::map<std::string, std::string> vars;
  auto add = [&](const std::string& entry) {
    auto eq = entry.find('=');
    // Keyed by name, so a later entry replaces an earlier one. With HOME=/a inherited and HOME=/b
    // in extra, the program gets HOME=/b; extra can also replace the ASAN_OPTIONS added below.
    vars[entry.substr(0, eq)] = entry;
  };
  for (char** e = environ; *e != nullptr; ++e) {
    add(*e);
  }
  add(withoutLeakCheck(std::getenv("ASAN_OPTIONS")));
  for (const auto& e : extra) {
    add(e);
  }
  std::vector<std::string> out;
  for (auto& [name, entry] : vars) {
    out.push_back(entry);
  }
  return out;
}

int leftMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // Stops at 0 because poll takes a negative timeout as waiting without end.
  return static_cast<int>(std::max<long long>(left.count(), 0));
}

}  // namespace

ProgramRun::ProgramRun(const std::filesystem::path& exe, const std::vector<std::string>& env,
                       const std::vector<std::string>& args) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    return;
  }
  std::vector<std::string> vars = mergedEnvironment(env);
  std::vector<char*> envp;
  // The pointers lead into vars, which must stay unchanged until the spawn has returned.
  for (auto& v : vars) {
    envp.push_back(v.data());
  }
  envp.push_back(nullptr);
  std::string path = exe.string();
  std::vector<std::string> words = {path};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv = platform::ExecList(words);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
    pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held this end open, reading would not see the end of the output after the
  // program exits.
  close(fds[1]);
  errFd = fds[0];
}

ProgramRun::~ProgramRun() {
  if (pid > 0 && !exited) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  if (errFd >= 0) {
    close(errFd);
  }
}

// Returns true only when it added bytes; a timeout, an error and the end of output all give false.
bool ProgramRun::readSome(int timeoutMs) {
  if (errClosed) {
    poll(nullptr, 0, timeoutMs);  // nothing more will come: just let the time pass
    return false;
  }
  pollfd p{errFd, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) {
    return false;
  }
  char buf[4096];
  ssize_t n = read(errFd, buf, sizeof buf);
  if (n <= 0) {
    errClosed = true;
    return false;
  }
  errText.append(buf, static_cast<size_t>(n));
  return true;
}

bool ProgramRun::WaitForStderr(std::string_view text, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // Searches everything gathered so far, so text that was printed before the call counts too.
  while (errText.find(text) == std::string::npos) {
    if (!readSome(leftMs(deadline))) {
      return false;
    }
  }
  return true;
}

int ProgramRun::WaitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!exited) {
    int raw = 0;
    pid_t done = waitpid(pid, &raw, WNOHANG);
    if (done == pid) {
      exited = true;
      status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      break;
    }
    if (Clock::now() >= deadline) {
      // The exit status of a killed program is not recorded, so status keeps its initial -1.
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      exited = true;
      break;
    }
    // Reading between the checks keeps a talkative program from blocking on a full pipe. The 20 ms
    // limit bounds how late an exit is noticed.
    readSome(std::min(leftMs(deadline), 20));
  }
  // Picks up what the program wrote just before it ended.
  while (readSome(0)) {
  }
  return status;
}

const std::string& ProgramRun::Stderr() {
  while (readSome(0)) {
  }
  return errText;
}

}  // namespace corvane::testing
