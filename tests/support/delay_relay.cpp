/*
 * Relays TCP over loopback with a fixed delay. The acceptor thread pairs an accepted client with a
 * new connection to the target port and starts two pipes, one for either direction. In a pipe, a
 * reader thread queues chunks with a due time and a writer thread sends them when due, sharing the
 * queue under the pipe's mutex. Descriptors of relayed pairs stay open until the destructor has
 * joined the threads that use them.
 */
#include "support/delay_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane::testing {
namespace {

sockaddr_in loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

void noDelay(int fd) {
  int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace

DelayRelay::DelayRelay(int targetPort, std::chrono::milliseconds oneWayDelay)
    : targetPort(targetPort), delay(oneWayDelay) {
  listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr = loopback(0);
  ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(listener, 16);
  // Binding to port 0 lets the system pick a free port, so the number has to be read back.
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  // Started last, because the loop uses the listener and members declared after the thread.
  acceptor = std::thread([this] { acceptLoop(); });
}

DelayRelay::~DelayRelay() {
  ::shutdown(listener, SHUT_RDWR);
  // The shutdown makes accept4 fail, which ends the loop. Joining before taking pipesMu matters:
  // the acceptor may need that lock to finish, and afterwards no new pipe can appear.
  acceptor.join();
  ::close(listener);
  std::lock_guard lock(pipesMu);
  for (int fd : sockets) {
    ::shutdown(fd, SHUT_RDWR);
  }
  for (auto& pipe : pipes) {
    pipe.reader.join();
    pipe.writer.join();
  }
  for (int fd : sockets) {
    ::close(fd);
  }
}

void DelayRelay::Cut() {
  refusing = true;
  std::lock_guard lock(pipesMu);
  for (int fd : sockets) {
    ::shutdown(fd, SHUT_RDWR);
  }
}

void DelayRelay::GoSilent() {
  silent = true;
}

void DelayRelay::Restore() {
  refusing = false;
  silent = false;
}

void DelayRelay::acceptLoop() {
  for (;;) {
    int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      return;
    }
    if (refusing) {
      ::close(client);
      continue;
    }
    int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = loopback(targetPort);
    if (::connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(client);
      ::close(server);
      continue;
    }
    noDelay(client);
    noDelay(server);
    std::lock_guard lock(pipesMu);
    sockets.insert(sockets.end(), {client, server});
    startPipe(client, server);
    startPipe(server, client);
  }
}

void DelayRelay::startPipe(int from, int to) {
  // A list keeps its elements in place, so the threads' references survive later additions.
  Pipe& pipe = pipes.emplace_back();
  pipe.from = from;
  pipe.to = to;
  pipe.reader = std::thread([this, &pipe] { readLoop(pipe); });
  pipe.writer = std::thread([this, &pipe] { writeLoop(pipe); });
}

void DelayRelay::readLoop(Pipe& pipe) {
  std::string buf(256 << 10, '\0');
  for (;;) {
    ssize_t n = ::read(pipe.from, buf.data(), buf.size());
    std::lock_guard lock(pipe.mu);
    if (n <= 0) {
      pipe.done = true;
      pipe.ready.notify_all();
      return;
    }
    // Read at 100 ms with a delay of 50, a chunk is due at 150. The delay is constant, so the
    // front is due first.
    pipe.chunks.emplace_back(std::chrono::steady_clock::now() + delay,
                             buf.substr(0, static_cast<size_t>(n)));
    pipe.ready.notify_all();
  }
}

void DelayRelay::writeLoop(Pipe& pipe) {
  std::unique_lock lock(pipe.mu);
  for (;;) {
    pipe.ready.wait(lock, [&] { return !pipe.chunks.empty() || pipe.done; });
    // Queued chunks go out before the end is passed on, and only this direction is closed.
    if (pipe.chunks.empty()) {
      ::shutdown(pipe.to, SHUT_WR);
      return;
    }
    auto due = pipe.chunks.front().first;
    if (std::chrono::steady_clock::now() < due) {
      pipe.ready.wait_until(lock, due);
      continue;
    }
    std::string chunk = std::move(pipe.chunks.front().second);
    pipe.chunks.pop_front();
    // Checked at the due time, so chunks read before the silence began are lost too, and Restore
    // does not bring them back.
    if (silent) {
      continue;  // lost on the way
    }
    lock.unlock();
    for (size_t sent = 0; sent < chunk.size();) {
      ssize_t n = ::send(pipe.to, chunk.data() + sent, chunk.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) {
        lock.lock();
        pipe.done = true;
        pipe.chunks.clear();
        return;
      }
      sent += static_cast<size_t>(n);
    }
    lock.lock();
  }
}

}  // namespace corvane::testing
