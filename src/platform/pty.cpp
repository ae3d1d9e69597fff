/*
 * Runs a program on a new pseudo-terminal and carries bytes to and from it through the master
 * descriptor. Start forks and learns through a close-on-exec pipe whether the program really
 * began. Close marks the hang-up, which ends a blocked Read and turns a later Wait from an
 * open-ended wait into one with a deadline. The destructor relies on that order: hang up, collect
 * the program, then close the master.
 */
#include "platform/pty.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/environment.h"

namespace corvane::platform {
namespace {

using namespace std::chrono_literals;

// A program that ignores the hang-up gets this long before it is killed.
constexpr auto kHangupGrace = 500ms;
constexpr auto kReapPoll = 5ms;

// The child's side after fork: only async-signal-safe calls until exec. A failure is written
// to the report pipe as "<step>\0<errno>" and the child exits.
[[noreturn]] void runChild(const PtyCommand& command, char* const* argv, char* const* envp,
                           int report) {
  auto fail = [report](const char* step) {
    // Saved first, because the writes may change errno.
    int err = errno;
    (void)!::write(report, step, std::strlen(step) + 1);
    (void)!::write(report, &err, sizeof err);
  };
  // Ignored signals stay ignored across exec, so the program would otherwise start with our
  // settings. The signal mask reset below is inherited the same way.
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) {
    ::signal(sig, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (!command.workingDir.empty() && ::chdir(command.workingDir.c_str()) != 0) {
    fail("chdir");
    ::_exit(127);
  }
  ::execvpe(argv[0], argv, envp);
  // Reached only when exec failed, since a successful one does not return.
  fail("exec");
  ::_exit(127);
}

// What the child reported before exec, or nothing when exec succeeded (the pipe closed).
std::string readChildFailure(int report, const PtyCommand& command) {
  char buffer[64] = {};
  size_t got = 0;
  // The report is made by two writes and may come in pieces, so this reads until the pipe closes.
  while (got < sizeof buffer) {
    ssize_t n = ::read(report, buffer + got, sizeof buffer - got);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    got += static_cast<size_t>(n);
  }
  if (got == 0) {
    return {};
  }
  std::string step(buffer);
  int err = 0;
  // A full "exec" report is 4 + 1 + 4 = 9 bytes with a four-byte int. A shorter one leaves the
  // error at 0.
  if (got >= step.size() + 1 + sizeof err) {
    std::memcpy(&err, buffer + step.size() + 1, sizeof err);
  }
  const std::string& target = step == "chdir" ? command.workingDir : command.argv.front();
  return step + " " + target + ": " + std::strerror(err);
}

}  // namespace

bool PtyAvailable() {
  int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  ::close(fd);
  return true;
}

std::expected<std::unique_ptr<Pty>, std::string> Pty::Start(const PtyCommand& command) {
  if (command.argv.empty()) {
    return std::unexpected("no program to run");
  }
  // The lists are built before the fork, because allocating in the child could deadlock on a lock
  // held by another thread.
  std::vector<char*> argv = ExecList(command.argv);
  std::vector<std::string> env = ChildEnvironment(command.env);
  std::vector<char*> envp = ExecList(env);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    return std::unexpected(std::string("pipe: ") + std::strerror(errno));
  }
  winsize size{};
  size.ws_col = static_cast<unsigned short>(command.cols);
  size.ws_row = static_cast<unsigned short>(command.rows);
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    // Kept because the closes may overwrite errno.
    int err = errno;
    ::close(report[0]);
    ::close(report[1]);
    return std::unexpected(std::string("forkpty: ") + std::strerror(err));
  }
  if (pid == 0) {
    ::close(report[0]);
    runChild(command, argv.data(), envp.data(), report[1]);
  }
  ::close(report[1]);
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  std::unique_ptr<Pty> pty(new Pty(master, pid));
  // Blocks until the child execs or exits. Our own copy of the write end is closed by now; while
  // it was open the pipe would never end.
  std::string failure = readChildFailure(report[0], command);
  ::close(report[0]);
  if (!failure.empty()) {
    // The child is exiting after its report and has to be collected.
    pty->Wait();
    return std::unexpected(failure);
  }
  return pty;
}

Pty::~Pty() {
  // Without the hang-up first, Wait would block for as long as the program cares to run.
  Close();
  Wait();
  ::close(master);
}

std::expected<size_t, std::string> Pty::Read(char* buffer, size_t capacity) {
  for (;;) {
    auto readable = WaitReadable(master, hangup);
    if (!readable) {
      return std::unexpected(readable.error());
    }
    if (!*readable) {
      return 0;
    }
    ssize_t n = ::read(master, buffer, capacity);
    if (n > 0) {
      return static_cast<size_t>(n);
    }
    // Linux reports the end of the program's side as EIO.
    if (n == 0 || errno == EIO) {
      return 0;
    }
    if (errno != EINTR && errno != EAGAIN) {
      return std::unexpected(std::string("read: ") + std::strerror(errno));
    }
  }
}

// The terminal may take only part of the bytes, so the rest is offered again until none is left.
std::expected<void, std::string> Pty::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(master, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(std::string("write: ") + std::strerror(errno));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

// The kernel tells the foreground process group of a changed size with SIGWINCH.
void Pty::Resize(int cols, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(cols);
  size.ws_row = static_cast<unsigned short>(rows);
  ::ioctl(master, TIOCSWINSZ, &size);
}

pid_t Pty::ForegroundGroup() const {
  const pid_t group = ::tcgetpgrp(master);
  // The child leads its own session, so its pid is also the number of its process group.
  return group > 0 ? group : pid;
}

void Pty::Close() {
  // Later calls stop here, so the hang-up is sent only once.
  if (hangup.Pending()) {
    return;
  }
  hangup.Signal();
  ::kill(-pid, SIGHUP);
}

int Pty::Wait() {
  // A collected pid may be given to another process, so it is never waited for twice.
  if (reaped) {
    return exitCode;
  }
  auto deadline = std::chrono::steady_clock::now() + kHangupGrace;
  int status = 0;
  pid_t got = 0;
  // Before Close this blocks until the program ends, and the body is skipped. After Close it
  // polls, with the grace counted from the start of Wait.
  while ((got = ::waitpid(pid, &status, hangup.Pending() ? WNOHANG : 0)) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(-pid, SIGKILL);
      // SIGKILL cannot be caught or ignored, so a blocking wait will do here.
      got = ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(kReapPoll);
  }
  reaped = true;
  if (got == pid) {
    // An exit with 3 gives 3, and an end by SIGKILL, signal 9, gives 137. When waitpid fails the
    // code stays -1.
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return exitCode;
}

}  // namespace corvane::platform
