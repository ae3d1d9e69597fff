/*
 * Opens, connects and writes stream sockets, each handed back as a raw descriptor that the caller
 * closes. ListenTcp turns an address into a sockaddr and leaves creating, binding and listening to
 * listenOn; a wildcard goes through listenEverywhere, which prefers one socket for both IP
 * families. BoundPort and PeerOf read the two ends of an existing socket, and SendAll writes to
 * one. No state is kept between calls.
 */
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

namespace corvane::platform {
namespace {

constexpr int kBacklog = 128;

std::unexpected<ListenFailure> failure(int code) {
  return std::unexpected(ListenFailure{code, std::strerror(code)});
}

std::expected<int, ListenFailure> listenOn(const sockaddr* address, socklen_t length,
                                           bool dualStack) {
  const int fd = ::socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return failure(errno);
  }
  // Lets a restarted program bind its port again while connections of the last run are still in
  // TIME_WAIT.
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (dualStack) {
    // Turned off explicitly, since the system setting may make IPv6 sockets refuse IPv4 clients.
    const int off = 0;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
  }
  if (::bind(fd, address, length) != 0 || ::listen(fd, kBacklog) != 0) {
    // Saved first, because close may overwrite errno.
    const int code = errno;
    ::close(fd);
    return failure(code);
  }
  return fd;
}

std::expected<int, ListenFailure> listenEverywhere(int port) {
  sockaddr_in6 any6{};
  any6.sin6_family = AF_INET6;
  any6.sin6_addr = in6addr_any;
  any6.sin6_port = htons(static_cast<uint16_t>(port));
  auto dual = listenOn(reinterpret_cast<sockaddr*>(&any6), sizeof any6, true);
  // Only other errors lead to the IPv4 attempt. After EADDRINUSE it could succeed beside the IPv6
  // socket that holds the port, and hide that the port is taken.
  if (dual || dual.error().code == EADDRINUSE || dual.error().code == EACCES) {
    return dual;
  }
  sockaddr_in any4{};  // a system without IPv6
  any4.sin_family = AF_INET;
  any4.sin_addr.s_addr = htonl(INADDR_ANY);
  any4.sin_port = htons(static_cast<uint16_t>(port));
  return listenOn(reinterpret_cast<sockaddr*>(&any4), sizeof any4, false);
}

}  // namespace

std::expected<int, ListenFailure> ListenTcp(const std::string& address, int port) {
  if (address == "*" || address == "0.0.0.0") {
    return listenEverywhere(port);
  }
  // A number in place of the name keeps the resolver out of it, so "localhost" is IPv4 loopback
  // here and not ::1.
  const std::string host = address.empty() || address == "localhost" ? "127.0.0.1" : address;
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
    // getaddrinfo has error codes of its own, which are not errno values: the code stays 0 and
    // only the text tells the reason.
    return std::unexpected(ListenFailure{0, ::gai_strerror(rc)});
  }
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(found, &::freeaddrinfo);
  // Binds the first result only, even when a name has several addresses.
  return listenOn(found->ai_addr, found->ai_addrlen, false);
}

int BoundPort(int socket) {
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    return 0;
  }
  if (bound.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
  }
  return ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
}

bool SendAll(int socket, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) {
      continue;
    }
    if (sent <= 0) {
      return false;
    }
    // The kernel may take only a part: if 4 of 10 bytes went out, the next round sends the other
    // 6.
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

std::pair<std::string, int> PeerOf(int socket) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
    return {"127.0.0.1", 0};
  }
  char text[INET6_ADDRSTRLEN] = {};
  // On a dual-stack listener an IPv4 client arrives in this branch too, its address written with
  // the prefix "::ffff:".
  if (peer.ss_family == AF_INET6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&peer);
    ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    return {text, ntohs(in6->sin6_port)};
  }
  auto* in4 = reinterpret_cast<sockaddr_in*>(&peer);
  ::inet_ntop(AF_INET, &in4->sin_addr, text, sizeof text);
  return {text, ntohs(in4->sin_port)};
}

std::expected<int, std::string> ConnectUnix(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path that fills sun_path exactly is refused as well, so that the zeroed struct still ends it
  // with a null byte.
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    return std::unexpected("socket path unusable: " + path);
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return std::unexpected(std::string("socket: ") + std::strerror(errno));
  }
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    std::string why = "connect to " + path + ": " + std::strerror(errno);
    ::close(fd);
    return std::unexpected(why);
  }
  return fd;
}

}  // namespace corvane::platform
