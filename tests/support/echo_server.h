#pragma once

#include <atomic>
#include <list>
#include <mutex>
#include <thread>

namespace corvane::testing {

// A TCP server on 127.0.0.1 that sends back every byte it receives and, once the client has
// finished sending, finishes too: a target for forwarded connections.
class EchoServer {
 public:
  EchoServer();
  ~EchoServer();
  EchoServer(const EchoServer&) = delete;
  EchoServer& operator=(const EchoServer&) = delete;

  int Port() const { return port; }
  // Connections accepted so far.
  int Accepted() const { return accepted.load(); }

 private:
  void acceptAll();

  int listener = -1;
  int port = 0;
  std::atomic<int> accepted = 0;
  std::mutex mu;  // guards echoes
  std::list<std::thread> echoes;
  std::thread acceptor;
};

// A port of 127.0.0.1 that nothing listens on now.
int FreeLocalPort();
// Connects to 127.0.0.1:port; -1 when it cannot.
int ConnectLocal(int port);
// Sends `bytes`, ends the sending half, and returns everything received until the peer's end.
std::string ExchangeAll(int socket, const std::string& bytes);

}  // namespace corvane::testing
