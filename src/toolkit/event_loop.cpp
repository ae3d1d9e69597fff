/*
 * Sleeps on SDL's event queue and lets other threads interrupt that sleep through one registered
 * event type. Post queues work under the mutex before it wakes the loop, so the work is already
 * there when Wait reports the wake-up. The caller then runs it with RunPosted.
 */
#include "toolkit/event_loop.h"

#include <algorithm>
#include <utility>

namespace corvane::toolkit {

EventLoop::EventLoop() : wakeEvent(SDL_RegisterEvents(1)) {}

void EventLoop::Wake() {
  if (wakePending.exchange(true)) {
    return;
  }
  SDL_Event event{};
  event.type = wakeEvent;
  SDL_PushEvent(&event);
}

void EventLoop::Post(std::function<void()> fn) {
  {
    std::lock_guard lock(postMu);
    posted.push_back(std::move(fn));
  }
  Wake();
}

bool EventLoop::Wait(Clock::time_point deadline, FunctionRef<void(const SDL_Event&)> handle) {
  SDL_Event event;
  int got = 0;
  batch.Reset();
  if (held) {
    event = *std::exchange(held, std::nullopt);
    got = 1;
  } else if (deadline == Clock::time_point::max()) {
    got = SDL_WaitEvent(&event);
  } else {
    // Rounded up: with 0.4 ms left, rounding down would give a zero timeout and a busy loop until
    // the deadline. A deadline already past clamps to 0 and just polls.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    got = SDL_WaitEventTimeout(&event, static_cast<int>(std::clamp<long long>(left, 0, 1 << 30)));
  }
  bool woken = false;
  while (got != 0) {
    if (event.type == wakeEvent) {
      woken = true;
    } else if (!batch.Accept(event)) {
      held = event;
      break;
    } else {
      handle(event);
    }
    got = SDL_PollEvent(&event);
  }
  // Clear the flag only after draining, so a wake-up that raced with this round still lands.
  if (wakePending.exchange(false)) {
    woken = true;
  }
  return woken;
}

void EventLoop::RunPosted() {
  std::vector<std::function<void()>> work;
  {
    std::lock_guard lock(postMu);
    work.swap(posted);
  }
  for (auto& fn : work) {
    fn();
  }
}

}  // namespace corvane::toolkit
