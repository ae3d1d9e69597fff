/*
 * Echoes TCP connections on loopback and gives tests the client side to talk to it. The server's
 * acceptor thread starts one echo thread per connection, and that thread owns and closes its
 * socket. The destructor stops the acceptor first and then joins the echo threads, so it waits
 * until the connections have ended.
 */
#include "support/echo_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace corvane::testing {
namespace {

void echo(int socket) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
    if (got <= 0) {
      break;
    }
    for (ssize_t sent = 0; sent < got;) {
      const ssize_t n =
          ::send(socket, buffer + sent, static_cast<size_t>(got - sent), MSG_NOSIGNAL);
      // The peer no longer takes data, so the rest of the buffer is dropped.
      if (n <= 0) {
        ::close(socket);
        return;
      }
      sent += n;
    }
  }
  ::shutdown(socket, SHUT_WR);
  ::close(socket);
}

}  // namespace

EchoServer::EchoServer() {
  listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The address leaves the port at 0, so the system picks one and getsockname reports it.
  socklen_t length = sizeof address;
  ::bind(listener, reinterpret_cast<sockaddr*>(&address), length);
  ::listen(listener, 64);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  acceptor = std::thread([this] { acceptAll(); });
}

EchoServer::~EchoServer() {
  ::shutdown(listener, SHUT_RDWR);
  // Once the acceptor has ended, nothing adds to echoes, so the loop below can walk it without the
  // lock.
  acceptor.join();
  ::close(listener);
  for (auto& thread : echoes) {
    thread.join();
  }
}

void EchoServer::acceptAll() {
  for (;;) {
    const int socket = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) {
      return;
    }
    ++accepted;
    std::lock_guard lock(mu);
    echoes.emplace_back([socket] { echo(socket); });
  }
}

// The port is released before returning, so it is free at that moment but not reserved. Callers
// should bind it soon.
int FreeLocalPort() {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(socket, reinterpret_cast<sockaddr*>(&address), length);
  ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(socket);
  return ntohs(address.sin_port);
}

int ConnectLocal(int port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // A forward that never ends a connection fails the test instead of hanging it.
  const timeval patience{.tv_sec = 30, .tv_usec = 0};
  ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(socket);
    return -1;
  }
  return socket;
}

// Reads in a second thread while sending. With an echoing peer and a large input, sending
// everything first could fill the buffers both ways and leave both sides blocked. The caller keeps
// ownership of the socket.
std::string ExchangeAll(int socket, const std::string& bytes) {
  std::string received;
  std::thread reader([&] {
    char buffer[65536];
    for (;;) {
      const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
      if (got <= 0) {
        return;
      }
      received.append(buffer, static_cast<size_t>(got));
    }
  });
  for (size_t sent = 0; sent < bytes.size();) {
    const ssize_t n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      break;
    }
    sent += static_cast<size_t>(n);
  }
  ::shutdown(socket, SHUT_WR);
  // The reader appends to received by reference, so it must end before the string is returned.
  reader.join();
  return received;
}

}  // namespace corvane::testing
