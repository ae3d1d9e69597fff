/*
 * Runs a helper program as a child process and gathers what it prints, while a stop request can
 * cut the wait short. The child gets two pipes, and the parent polls both together with a wakeup
 * descriptor that the stop callback signals. Once both pipes have closed, the child's exit status
 * is collected. After a successful spawn, the paths that give up on the child first end it and
 * wait for it, so it does not stay behind as a zombie.
 */
#include "platform/desktop_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/wakeup.h"

extern char** environ;

namespace corvane::platform {
namespace {

// A program that closed its output but lingers is asked again this often whether it ended.
constexpr int kReapPollMs = 20;
// The toolkits behind these programs chatter on standard error; its start says why one failed.
constexpr size_t kErrorKept = 8 * 1024;
// Owns one descriptor and closes it when it goes out of scope, so the early returns leak nothing.
// The value -1 means closed, and copying is ruled out because two owners would close the same
// number twice.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd; }
  void reset() {
    if (fd >= 0) {
      ::close(fd);
    }
    fd = -1;
  }

 private:
  int fd;
};

std::string systemError(std::string_view what, int err) {
  return std::string(what) + ": " + std::strerror(err);
}

// A child ended by SIGTERM, signal 15, gives 143, as a shell reports it.
int exitStatus(int raw) {
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

// Waits for the child without blocking a stop for longer than one poll.
std::optional<int> reap(pid_t pid, Wakeup& wake, const std::stop_token& stop) {
  for (;;) {
    int raw = 0;
    const pid_t done = ::waitpid(pid, &raw, WNOHANG);
    if (done == pid) {
      return exitStatus(raw);
    }
    if (done < 0 && errno != EINTR) {
      // waitpid itself failed, so there is no real status to report; 127 takes its place.
      return 127;
    }
    if (stop.stop_requested()) {
      return std::nullopt;
    }
    // Sleeps between two looks at the child, but a stop signal ends the sleep early.
    pollfd pfd{wake.Fd(), POLLIN, 0};
    ::poll(&pfd, 1, kReapPollMs);
    wake.Drain();
  }
}

void endChild(pid_t pid) {
  ::kill(pid, SIGTERM);
  int raw = 0;
  while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
}

// Appends what the pipe holds to `text`, kept to `limit` bytes; closes the pipe at its end.
void readSome(Fd& pipe, std::string& text, size_t limit) {
  char buffer[4096];
  const ssize_t n = ::read(pipe.get(), buffer, sizeof buffer);
  if (n > 0) {
    // The bytes over the limit are read and dropped, since a child facing a full pipe would block.
    // With a limit of 8192 and 8000 bytes kept, a read of 4096 adds 192.
    text.append(buffer, std::min(static_cast<size_t>(n), limit - std::min(limit, text.size())));
  } else if (n == 0 || errno != EINTR) {
    pipe.reset();
  }
}

}  // namespace

std::expected<ProgramAnswer, std::string> RunDesktopProgram(const std::string& program,
                                                            const std::vector<std::string>& args,
                                                            const std::stop_token& stop) {
  int ends[2];
  // Close-on-exec keeps these descriptors out of the child; the copies made by dup2 below do not
  // inherit the flag and stay open there.
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    return std::unexpected(systemError("pipe", errno));
  }
  Fd readEnd(ends[0]);
  Fd writeEnd(ends[1]);
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    return std::unexpected(systemError("pipe", errno));
  }
  Fd errorReadEnd(ends[0]);
  Fd errorWriteEnd(ends[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errorWriteEnd.get(), STDERR_FILENO);
  posix_spawnattr_t attrs;
  posix_spawnattr_init(&attrs);
  // A blocked or ignored signal stays so across exec. The empty mask and the default actions keep
  // the child from inheriting the parent's settings, so that SIGTERM can end it.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attrs, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) {
    sigaddset(&defaults, sig);
  }
  posix_spawnattr_setsigdefault(&attrs, &defaults);
  posix_spawnattr_setflags(&attrs, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  pid_t pid = 0;
  // The program is taken as a path and PATH is not searched. Failure comes back as the return
  // value, not in errno.
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attrs, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attrs);
  if (spawned != 0) {
    return std::unexpected(systemError("spawn " + program, spawned));
  }
  // The parent must drop its own write ends, or the pipes would never report their end and the
  // loop below would not finish.
  writeEnd.reset();
  errorWriteEnd.reset();

  Wakeup wake;
  // Declared after wake, so it is destroyed first and the callback cannot touch a wakeup that is
  // gone.
  std::stop_callback onStop(stop, [&wake] { wake.Signal(); });
  ProgramAnswer answer;
  Fd* const outputs[2] = {&readEnd, &errorReadEnd};
  while (readEnd.get() >= 0 || errorReadEnd.get() >= 0) {
    if (stop.stop_requested()) {
      endChild(pid);
      answer.stopped = true;
      return answer;
    }
    // poll skips negative descriptors, so a pipe that has already closed can keep its place in the
    // array.
    pollfd fds[3] = {
        {readEnd.get(), POLLIN, 0}, {errorReadEnd.get(), POLLIN, 0}, {wake.Fd(), POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0 && errno != EINTR) {
      const int err = errno;
      endChild(pid);
      return std::unexpected(systemError("poll", err));
    }
    // Draining loses no stop: the request is recorded before the callback runs, and the loop
    // checks it again at the top.
    wake.Drain();
    for (int i = 0; i < 2; ++i) {
      // A hang-up has to lead to a read as well, because the read that returns 0 is what closes
      // the pipe and lets the loop end.
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        readSome(*outputs[i], i == 0 ? answer.out : answer.err,
                 i == 0 ? std::string::npos : kErrorKept);
      }
    }
  }
  if (auto status = reap(pid, wake, stop)) {
    answer.status = *status;
    return answer;
  }
  endChild(pid);
  answer.stopped = true;
  return answer;
}

// "x11:3e00007" gives "65011719". Another prefix, no digits, trailing characters or a number too
// large for unsigned long give nothing.
std::optional<std::string> X11WindowId(const std::string& parent) {
  constexpr std::string_view kPrefix = "x11:";
  if (!parent.starts_with(kPrefix)) {
    return std::nullopt;
  }
  errno = 0;
  char* end = nullptr;
  const unsigned long id = std::strtoul(parent.c_str() + kPrefix.size(), &end, 16);
  if (errno != 0 || end == parent.c_str() + kPrefix.size() || *end != '\0') {
    return std::nullopt;
  }
  return std::to_string(id);
}

}  // namespace corvane::platform
