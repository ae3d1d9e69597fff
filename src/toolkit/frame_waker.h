#pragma once

#include <functional>
#include <mutex>

namespace corvane::toolkit {

// Asks a window for a frame from any thread, for as long as the window lives: work that
// outlives its window (a terminal's reader) keeps one of these and calls Wake.
class FrameWaker {
 public:
  void Wake() {
    std::lock_guard lock(mu);  // the window's wake-up only flags and signals; it never blocks
    if (wake) {
      wake();
    }
  }
  void Bind(std::function<void()> fn) {
    std::lock_guard lock(mu);
    wake = std::move(fn);
  }

 private:
  std::mutex mu;
  std::function<void()> wake;
};

}  // namespace corvane::toolkit
