/*
 * Lets one instance listen on a Unix socket while later starts hand it their request and get a
 * null pointer back. Claim holds a file lock while it tries to hand over and, if nobody listens,
 * takes the socket itself. Serve then answers clients one at a time on its own thread: it reads to
 * the end of the stream, runs the callback and sends the answer. Both ends check that the other
 * runs as the same user.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/sockets.h"

namespace corvane::platform {
namespace {

constexpr size_t kMaxRequest = 64 * 1024;
// A running instance answers from its own listener thread, which starts once its window can
// show what is asked; a slow start under load takes seconds.
constexpr int kAnswerTimeoutMs = 15000;
// A later start writes its whole request at once; one that stalls is not waited for long.
constexpr int kReadTimeoutMs = 5000;
constexpr std::string_view kAnswer = "ok\n";

class Fd {
 public:
  explicit Fd(int fd) : fd(fd) {}
  ~Fd() {
    if (fd >= 0) {
      ::close(fd);
    }
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd; }
  // Gives the descriptor away and leaves -1, so the destructor does not close it.
  int release() { return std::exchange(fd, -1); }

 private:
  int fd;
};

// Reads errno, so it has to be called right after the call that failed.
std::unexpected<std::string> failure(const std::string& what) {
  return std::unexpected(what + ": " + std::strerror(errno));
}

std::optional<sockaddr_un> socketAddress(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The terminating zero must fit too: with Linux's 108 bytes, a path may have at most 107.
  if (path.size() >= sizeof address.sun_path) {
    return std::nullopt;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// The kernel supplies these credentials, not the peer. The starting side uses this on the listener
// and the listener on its clients.
bool sameUser(int socket) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
         peer.uid == ::geteuid();
}

// Reads until the peer ends its side, `limit` bytes at most; nothing when it stalls for
// `timeoutMs`, sends more, fails, or `stop` is signalled.
std::optional<std::string> readToEnd(int socket, size_t limit, int timeoutMs, const Wakeup* stop) {
  std::string text;
  char buffer[4096];
  for (;;) {
    // poll skips a negative descriptor, so without `stop` only the socket is watched.
    pollfd fds[2] = {{socket, POLLIN, 0}, {stop != nullptr ? stop->Fd() : -1, POLLIN, 0}};
    // The timeout begins anew on each turn: it limits one silence, not the whole transfer.
    const int ready = ::poll(fds, 2, timeoutMs);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0 || fds[1].revents != 0) {
      return std::nullopt;
    }
    const ssize_t got = ::read(socket, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    // The limit itself is allowed: with 3, "ok\n" passes and a fourth byte is refused.
    if (got < 0 || text.size() + static_cast<size_t>(got) > limit) {
      return std::nullopt;
    }
    if (got == 0) {
      return text;
    }
    text.append(buffer, static_cast<size_t>(got));
  }
}

// True when an instance listening at `address` took the request; false when none listens.
std::expected<bool, std::string> handOver(const sockaddr_un& address, std::string_view request) {
  Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (socket.get() < 0) {
    return failure("socket");
  }
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // Either there is no socket file, or an ended instance left one behind that nobody listens on.
    // Both leave the place free.
    if (errno == ENOENT || errno == ECONNREFUSED) {
      return false;
    }
    return failure(std::string("connect to ") + address.sun_path);
  }
  // Checked before sending, so that the request never reaches another user's process.
  if (!sameUser(socket.get())) {
    return std::unexpected(std::string(address.sun_path) + " belongs to another user");
  }
  // The listener reads until the end of the stream, so without this shutdown it would wait until
  // its timeout.
  if (!SendAll(socket.get(), request) || ::shutdown(socket.get(), SHUT_WR) != 0) {
    return failure("send the request");
  }
  // A missing result compares unequal too, so a timeout and a wrong answer end the same way.
  if (readToEnd(socket.get(), kAnswer.size(), kAnswerTimeoutMs, nullptr) != kAnswer) {
    return std::unexpected("the running instance did not answer");
  }
  return true;
}

// Call only under Claim's lock and after handOver found no listener, because the unlink would cut
// a live instance off from later starts.
std::expected<int, std::string> listenAt(const sockaddr_un& address) {
  const std::string path = address.sun_path;
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return failure("remove the stale " + path);
  }
  Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (socket.get() < 0) {
    return failure("socket");
  }
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return failure("bind " + path);
  }
  // The mode is narrowed before listen, so no connection can be made under the wider one.
  if (::chmod(path.c_str(), 0600) != 0 || ::listen(socket.get(), 16) != 0) {
    // The message is built first, since the unlink may change errno.
    const auto failed = failure("listen on " + path);
    ::unlink(path.c_str());
    return failed;
  }
  return socket.release();
}

}  // namespace

std::string InstanceSocketPath(const std::string& dataDir) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // An unset or relative runtime directory puts the socket into the data directory.
  if (runtime == nullptr || runtime[0] != '/') {
    return dataDir + "/instance.sock";
  }
  // FNV-1a: the same name from every build, so an older instance and a newer start meet.
  std::uint64_t hash = 14695981039346656037ULL;
  // Bytes are taken as unsigned, so that those above 127 hash alike whether or not char is signed.
  for (unsigned char c : dataDir) {
    hash = (hash ^ c) * 1099511628211ULL;
  }
  char name[32];
  // 8 + 16 + 5 characters and the zero make 30 bytes, which fit the 32. The fixed length also
  // keeps a long data directory from making the path too long.
  std::snprintf(name, sizeof name, "corvane-%016llx.sock", static_cast<unsigned long long>(hash));
  return std::string(runtime) + "/" + name;
}

std::expected<std::unique_ptr<SingleInstance>, std::string> SingleInstance::Claim(
    const std::string& socketPath, std::string_view request) {
  const auto address = socketAddress(socketPath);
  if (!address) {
    return std::unexpected("the path is too long for a socket: " + socketPath);
  }
  // Starts at the same moment take turns here, so that one listens and the others hand over.
  const std::string lockPath = socketPath + ".lock";
  // Closing the descriptor on return releases the lock. The file stays, because after a removal
  // two starts could lock different files of the same name.
  Fd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (lock.get() < 0) {
    return failure("open " + lockPath);
  }
  while (::flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) {
      return failure("lock " + lockPath);
    }
  }
  const auto handed = handOver(*address, request);
  if (!handed) {
    return std::unexpected(handed.error());
  }
  // Null without an error means that another instance has the request and this start is not
  // needed.
  if (*handed) {
    return nullptr;
  }
  const auto listening = listenAt(*address);
  if (!listening) {
    return std::unexpected(listening.error());
  }
  return std::unique_ptr<SingleInstance>(new SingleInstance(*listening, socketPath));
}

// The signal ends both the wait for clients and a read in progress. The thread is joined before
// the descriptor closes, so it never uses a number that has been closed or reused.
SingleInstance::~SingleInstance() {
  stop.Signal();
  if (listener.joinable()) {
    listener.join();
  }
  ::unlink(path.c_str());
  ::close(listenFd);
}

// Call at most once, as assigning to a running std::thread ends the program. The callback runs on
// the listener thread and must be ready for that.
void SingleInstance::Serve(std::function<void(std::string)> onRequest) {
  listener = std::thread([this, onRequest = std::move(onRequest)] { listen(onRequest); });
}

void SingleInstance::listen(const std::function<void(std::string)>& onRequest) {
  for (;;) {
    const auto readable = WaitReadable(listenFd, stop);
    if (!readable || !*readable) {
      return;
    }
    Fd client(::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC));
    // A failed accept, such as for a client that has already left, is skipped and the wait goes
    // on.
    if (client.get() >= 0) {
      answer(client.get(), onRequest);
    }
  }
}

void SingleInstance::answer(int client, const std::function<void(std::string)>& onRequest) {
  if (!sameUser(client)) {
    return;
  }
  auto request = readToEnd(client, kMaxRequest, kReadTimeoutMs, &stop);
  if (!request) {
    return;
  }
  // The answer follows only when the callback returns, so its running time counts against the 15
  // seconds the other start waits.
  onRequest(std::move(*request));
  SendAll(client, kAnswer);
}

}  // namespace corvane::platform
