#pragma once

#include <atomic>
#include <expected>
#include <string>

namespace corvane::platform {

// A file descriptor that a poll loop can wait on and any thread can make readable, so a
// sleeping I/O thread wakes at once when work is queued for it. The fd may be drained by a
// poll nested inside a library call, so the loop also checks Pending() before it sleeps.
class Wakeup {
 public:
  Wakeup();
  ~Wakeup();
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;

  int Fd() const { return fd; }
  void Signal();  // safe from any thread; signals coalesce
  void Drain();   // empties the fd; Pending() stays set until Consume()

  // Clears and returns the "signalled since the last Consume" flag; call before doing the work.
  bool Consume() { return pending.exchange(false, std::memory_order_acq_rel); }
  bool Pending() const { return pending.load(std::memory_order_acquire); }

 private:
  int fd;
  std::atomic<bool> pending = false;
};

// Blocks until `fd` has something to read (true) or `wake` was signalled (false); the error
// names the failed poll.
std::expected<bool, std::string> WaitReadable(int fd, const Wakeup& wake);

}  // namespace corvane::platform
