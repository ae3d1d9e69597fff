/*
 * Turns a host and port into a connected, blocking socket under a single deadline. ConnectTcp
 * resolves the name, then takes the addresses in order: connectBefore runs a non-blocking connect
 * and polls for its outcome, and the first success is made blocking again, tuned and returned. A
 * stop request shuts the current socket down, which ends the poll early.
 */
#include "platform/tcp.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvane::platform {
namespace {

using Clock = std::chrono::steady_clock;

void tune(int fd, const TcpOptions& options) {
  int on = 1;
  int seconds = static_cast<int>(options.keepAlive.count());
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &seconds, sizeof seconds);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &seconds, sizeof seconds);
}

// One non-blocking connect attempt that gives up at the deadline; returns 0 or an errno.
int connectBefore(int fd, const Address& address, Clock::time_point deadline) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length) == 0) {
    return 0;
  }
  if (errno != EINPROGRESS) {
    return errno;
  }
  for (;;) {
    // Worked out again on each round, so signals that interrupt poll do not extend the limit.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      return ETIMEDOUT;
    }
    pollfd p{fd, POLLOUT, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      return ready == 0 ? ETIMEDOUT : errno;
    }
    // The socket also becomes ready when the connect fails; SO_ERROR tells which, with 0 for
    // success.
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
    return err;
  }
}

}  // namespace

std::expected<int, std::string> ConnectTcp(const std::string& host, int port,
                                           const TcpOptions& options, std::stop_token stop) {
  auto deadline = Clock::now() + options.connectTimeout;
  std::string service = std::to_string(port);
  auto addresses = ResolveBefore(options.resolve, host, service, deadline, stop);
  if (!addresses) {
    return std::unexpected("lookup " + host + ": " + addresses.error());
  }

  // Reported as it stands if the lookup gives an empty list.
  int lastError = ECONNREFUSED;
  for (const Address& address : *addresses) {
    int fd = ::socket(address.family, address.socketType | SOCK_CLOEXEC, address.protocol);
    if (fd < 0) {
      lastError = errno;
      continue;
    }
    {
      // Shutting the socket down wakes the wait for the connection at once.
      std::stop_callback cancel(stop, [fd] { ::shutdown(fd, SHUT_RDWR); });
      // The callback's destructor waits for a running shutdown, so ending its scope here ensures
      // that fd is not closed, and its number reused, under it.
      lastError = connectBefore(fd, address, deadline);
    }
    // Overrides even a successful connect, since the callback has shut that socket down.
    if (stop.stop_requested()) {
      lastError = ECANCELED;
    }
    if (lastError == 0) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      tune(fd, options);
      return fd;
    }
    ::close(fd);
    // The addresses share the deadline, so once it has passed the rest would have no time left.
    if (lastError == ETIMEDOUT || lastError == ECANCELED) {
      break;
    }
  }
  return std::unexpected("connect " + host + ":" + service + ": " + std::strerror(lastError));
}

}  // namespace corvane::platform
