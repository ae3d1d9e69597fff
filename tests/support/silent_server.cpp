/*
 * Listens on a loopback port and holds at most one accepted connection, to which it writes
 * nothing. Accept must succeed before ClosedByClient, which watches that connection.
 */
#include "support/silent_server.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane::testing {

SilentServer::SilentServer() {
  listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 in the zeroed address lets the kernel choose; getsockname then reads the choice back.
  // port stays 0 if a step fails.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
      ::listen(listener, 4) == 0 &&
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
}

SilentServer::~SilentServer() {
  if (accepted >= 0) {
    ::close(accepted);
  }
  ::close(listener);
}

bool SilentServer::Accept(std::chrono::milliseconds limit) {
  if (accepted >= 0) {
    ::close(accepted);
    accepted = -1;
  }
  pollfd p{listener, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(limit.count())) != 1) {
    return false;
  }
  accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  return accepted >= 0;
}

bool SilentServer::ClosedByClient(std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  char buf[256];
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{accepted, POLLIN, 0};
    // Bytes the client sends are read and dropped; only end of stream or a receive error counts as
    // closed.
    if (::poll(&p, 1, 100) == 1 && ::recv(accepted, buf, sizeof buf, 0) <= 0) {
      return true;
    }
  }
  return false;
}

}  // namespace corvane::testing
