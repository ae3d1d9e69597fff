#pragma once

#include <chrono>

namespace corvane::testing {

// A TCP server on 127.0.0.1 that accepts connections and never says anything: a client's
// handshake with it hangs until the client gives up.
class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  int Port() const { return port; }
  // Waits for the next connection and keeps it open; false when none came in time.
  bool Accept(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // True once the client closed the connection it made, waiting up to the limit.
  bool ClosedByClient(std::chrono::milliseconds limit);

 private:
  int listener = -1;
  int accepted = -1;
  int port = 0;
};

}  // namespace corvane::testing
