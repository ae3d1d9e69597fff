#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace corvane::session {

using SyncDuration = std::chrono::steady_clock::duration;
using SyncTime = std::chrono::steady_clock::time_point;

// The time source and one-shot timers of the file sync controller. Production runs on the
// steady clock and a timer thread; tests substitute a clock they advance by hand, so every
// delay can be checked to the millisecond without waiting for it. Times are steady-clock time
// points because they are compared with the session's refresh times: a hand-driven clock starts
// from the steady clock's present.
class SyncClock {
 public:
  using TimerId = std::uint64_t;  // never 0, so 0 can mean "no timer"

  virtual ~SyncClock() = default;
  virtual SyncTime now() const = 0;
  // Calls `fire` once when the clock reaches `when`, on a thread of the clock's and with none
  // of the caller's locks held.
  virtual TimerId callAt(SyncTime when, std::function<void()> fire) = 0;
  // Drops a timer that has not fired yet; nothing for one that fired or is firing. Never waits,
  // so it may be called under any lock.
  virtual void cancel(TimerId id) = 0;
};

// The steady clock with a timer thread of its own, joined when the clock is destroyed.
std::shared_ptr<SyncClock> newSteadySyncClock();

}  // namespace corvane::session
