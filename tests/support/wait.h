#pragma once

#include <chrono>
#include <thread>

namespace corvane::testing {

// Polls until the condition holds or the time is up; true when it held.
template <class Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  using namespace std::chrono_literals;
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(10ms)) {
    if (pred()) {
      return true;
    }
  }
  return pred();
}

// The same while building frames of a headless window (any toolkit FrameDriver), so that what
// background threads changed reaches the view.
template <class Driver, class Pred>
bool SettleUntil(Driver& driver, Pred pred,
                 std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  return WaitFor(
      [&] {
        driver.Step();
        return pred();
      },
      limit);
}

}  // namespace corvane::testing
