#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvane::testing {

// A TCP relay on 127.0.0.1 that forwards to a local port and holds every chunk back for a fixed
// one-way delay, so loopback behaves like a link with a round trip of twice that delay. It can
// also fail as links do: cut (every connection ends and new ones end at once) or go silent
// (nothing more is forwarded, nothing is closed: a machine asleep, a router gone), and be
// restored.
class DelayRelay {
 public:
  DelayRelay(int targetPort, std::chrono::milliseconds oneWayDelay);
  ~DelayRelay();
  DelayRelay(const DelayRelay&) = delete;
  DelayRelay& operator=(const DelayRelay&) = delete;

  int Port() const { return port; }

  void Cut();
  void GoSilent();
  void Restore();

 private:
  // One direction of one connection: a reader stamps chunks, a writer sends them when due.
  struct Pipe {
    int from = -1;
    int to = -1;
    std::mutex mu;
    std::condition_variable ready;
    std::deque<std::pair<std::chrono::steady_clock::time_point, std::string>> chunks;
    bool done = false;
    std::thread reader;
    std::thread writer;
  };

  void acceptLoop();
  void startPipe(int from, int to);
  void readLoop(Pipe& pipe);
  void writeLoop(Pipe& pipe);

  int targetPort;
  std::chrono::milliseconds delay;
  int listener = -1;
  int port = 0;
  std::thread acceptor;
  std::mutex pipesMu;
  std::list<Pipe> pipes;
  std::vector<int> sockets;
  std::atomic<bool> refusing = false;
  std::atomic<bool> silent = false;
};

}  // namespace corvane::testing
