/*
 * Runs a program with its input and its combined output connected to this process by two pipes.
 * Starting creates the pipes, spawns the child in its own session and keeps only the parent's
 * ends. Reading waits for output or a stop signal, while writing blocks until all bytes are taken
 * or an error occurs. Ending kills the whole process group and collects the child, with a flag
 * under the mutex keeping signals from being sent to a process id that is no longer ours.
 */
#include "platform/piped_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/environment.h"

namespace corvane::platform {
namespace {

std::string reason(std::string_view what, int err) {
  return std::string(what) + ": " + std::strerror(err);
}

struct Pipe {
  int read = -1;
  int write = -1;
  void Close() {
    for (int* fd : {&read, &write}) {
      if (*fd >= 0) {
        ::close(*fd);
        *fd = -1;
      }
    }
  }
};

std::expected<Pipe, std::string> makePipe(std::string_view name) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    return std::unexpected(reason(name, errno));
  }
  return Pipe{fds[0], fds[1]};
}

// The child gets the three standard streams and nothing else, default signal handling and no
// blocked signals, in a session of its own.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;

  // File actions run in the child in the order they are added, so the pipe ends are copied onto 0,
  // 1 and 2 before everything from 3 up is closed.
  SpawnSetup(const Pipe& in, const Pipe& out, const std::string& dir) {
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.read, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out.write, STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    if (!dir.empty()) {
      posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    }
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    // A signal ignored in this process would stay ignored across exec, so these are put back to
    // their defaults.
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) {
      sigaddset(&defaults, sig);
    }
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    // The new session makes the child the leader of a group whose id is its pid, which is what
    // lets kill(-pid) reach its descendants in that group.
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

std::expected<std::unique_ptr<PipedProcess>, std::string> PipedProcess::Start(
    const PipedCommand& command) {
  if (command.argv.empty()) {
    return std::unexpected("no program given");
  }
  auto in = makePipe("pipe in");
  if (!in) {
    return std::unexpected(in.error());
  }
  auto out = makePipe("pipe out");
  if (!out) {
    in->Close();
    return std::unexpected(out.error());
  }
  // `envp` points into these strings, so `env` must stay alive until the spawn has returned.
  std::vector<std::string> env = ChildEnvironment(command.env);
  std::vector<char*> argv = ExecList(command.argv);
  std::vector<char*> envp = ExecList(env);
  pid_t pid = 0;
  int err = 0;
  {
    SpawnSetup setup(*in, *out, command.workingDir);
    err = ::posix_spawn(&pid, argv[0], &setup.actions, &setup.attr, argv.data(), envp.data());
  }
  ::close(in->read);
  ::close(out->write);
  // posix_spawn returns the error number itself. The child's pipe ends are already closed here; a
  // write end kept open would stop Read from seeing the end of the output.
  if (err != 0) {
    ::close(in->write);
    ::close(out->read);
    return std::unexpected(std::strerror(err));
  }
  return std::unique_ptr<PipedProcess>(new PipedProcess(pid, in->write, out->read));
}

PipedProcess::~PipedProcess() {
  // The child is killed and collected before its pipes are closed.
  Terminate();
  ::close(input);
  ::close(output);
}

std::expected<size_t, std::string> PipedProcess::Read(char* buffer, size_t capacity) {
  for (;;) {
    auto readable = WaitReadable(output, stop);
    if (!readable) {
      return std::unexpected(readable.error());
    }
    // The caller gets 0 both for a stop and for the end of the output.
    if (!*readable) {
      return 0;
    }
    ssize_t n = ::read(output, buffer, capacity);
    if (n >= 0) {
      return static_cast<size_t>(n);
    }
    if (errno != EINTR && errno != EAGAIN) {
      return std::unexpected(reason("read", errno));
    }
  }
}

void PipedProcess::StopReading() {
  stop.Signal();
}

std::expected<void, std::string> PipedProcess::Write(std::string_view bytes) {
  // A program that has gone raises SIGPIPE, which would end us: this thread holds it back and
  // takes it away again, and the write reports EPIPE instead.
  sigset_t pipeSignal;
  sigset_t old;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
  int err = 0;
  while (!bytes.empty()) {
    ssize_t n = ::write(input, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      err = errno;
      break;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  // The blocked SIGPIPE is still pending and must be taken before the old mask returns, or it
  // would be delivered then. The zero timeout keeps this from waiting if none is pending.
  if (err == EPIPE) {
    timespec now{};
    ::sigtimedwait(&pipeSignal, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (err != 0) {
    return std::unexpected(reason("write", err));
  }
  return {};
}

void PipedProcess::Interrupt() {
  std::lock_guard lock(mu);
  // Once `ended` is set the pid may be collected and reused, so no signal is sent any more.
  if (!ended) {
    ::kill(-pid, SIGINT);
  }
}

void PipedProcess::Terminate() {
  {
    std::lock_guard lock(mu);
    // Makes a repeated call harmless, as when the destructor follows an explicit Terminate; the
    // later call returns without waiting for the child.
    if (ended) {
      return;
    }
    ended = true;
    // Uncollected until here, the program keeps its id and its group: neither names another's.
    ::kill(-pid, SIGKILL);
  }
  // Wakes a Read that is still waiting. The collecting below runs without the mutex, so Interrupt
  // does not block on it.
  StopReading();
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace corvane::platform
