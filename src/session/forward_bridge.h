#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "core/ssh/channel.h"
#include "core/util/error.h"

namespace corvane::session {

// The two ends of one forwarded connection: a local socket and an SSH channel.
struct ForwardEnds {
  int socket = -1;
  std::shared_ptr<ssh::Channel> channel;
};

// Carries one forwarded connection both ways, a thread for each way, so a slow reader on one
// side never holds up the other and no connection waits on another. A side that finishes
// sending ends its half only (an end-of-file), as TCP does.
class ForwardBridge {
 public:
  // Finds the end that is missing (opens the channel, connects the socket or answers a SOCKS
  // client) on the bridge's own thread; the bridge owns both ends from then on.
  using Setup = std::function<util::Status(ForwardEnds& ends)>;

  ForwardBridge(ForwardEnds ends, Setup setup, std::function<void()> onEnd);
  // Stops and waits for both threads.
  ~ForwardBridge();
  ForwardBridge(const ForwardBridge&) = delete;
  ForwardBridge& operator=(const ForwardBridge&) = delete;

  // Cuts both ends; returns at once. A setup under way ends within its own time limit.
  void Stop();
  bool Finished() const { return finished.load(); }

 private:
  void run(Setup setup);
  void socketToChannel();
  void channelToSocket();
  void threadDone();

  std::mutex mu;  // guards ends and stopped: the setup fills in an end while Stop may run
  ForwardEnds ends;
  bool stopped = false;
  std::function<void()> onEnd;
  std::atomic<int> running = 2;  // threads not yet done; the second counts from the start
  std::atomic<bool> finished = false;
  std::thread inbound;   // setup, then socket → channel
  std::thread outbound;  // channel → socket; started by `inbound` once set up
};

// The connections of one forward: started, counted, and the finished ones let go.
class BridgeSet {
 public:
  explicit BridgeSet(std::function<void()> onChange) : onChange(std::move(onChange)) {}
  ~BridgeSet() { StopAll(); }

  void Start(ForwardEnds ends, ForwardBridge::Setup setup);
  // Stops every connection and waits for their threads.
  void StopAll();
  int Open() const { return open.load(); }

 private:
  void reapFinished();

  std::function<void()> onChange;
  std::atomic<int> open = 0;
  std::mutex mu;  // guards bridges and closed
  std::list<std::unique_ptr<ForwardBridge>> bridges;
  bool closed = false;
};

}  // namespace corvane::session
