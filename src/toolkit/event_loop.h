#pragma once

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "toolkit/function_ref.h"
#include "toolkit/input_batch.h"

namespace corvane::toolkit {

using Clock = std::chrono::steady_clock;

// Sleeps until something happens: a system event, a wake-up from any thread, posted work or a
// deadline. Nothing runs while nothing happens.
class EventLoop {
 public:
  EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // Any thread. Wake-ups before the loop next looks coalesce into one.
  void Wake();
  // Any thread: `fn` runs on the loop's thread at its next round.
  void Post(std::function<void()> fn);
  void Quit() { quitting = true; }
  bool Quitting() const { return quitting; }

  // Waits for the first of: a system event, a wake-up, posted work, the deadline; then hands
  // the pending system events to `handle`, up to the first input that belongs to the next
  // frame, which is handed first at the next call. True when woken by Wake or Post.
  bool Wait(Clock::time_point deadline, FunctionRef<void(const SDL_Event&)> handle);
  // Runs the work posted so far, outside the lock.
  void RunPosted();

 private:
  Uint32 wakeEvent;
  InputBatch batch;
  std::optional<SDL_Event> held;  // the first input of the next frame
  std::atomic<bool> wakePending{false};
  std::mutex postMu;
  std::vector<std::function<void()>> posted;
  bool quitting = false;
};

}  // namespace corvane::toolkit
