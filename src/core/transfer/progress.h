#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "core/transfer/task.h"

namespace corvane::transfer {

bool IsCancelled(const Task& task);

// "1.5 MB/s"
std::string SpeedText(double bytesPerSecond);

// Counts a task's copied bytes and publishes its speed and percentage at most every half
// second, from the bytes of the last interval only. Copies running in parallel for one task
// share one meter.
class ProgressMeter {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  ProgressMeter(Task& task, Clock clock);

  // Any thread.
  void Add(std::int64_t bytes);

 private:
  Task& task;
  Clock clock;

  std::mutex mu;  // guards the interval; taken before task.mu
  std::chrono::steady_clock::time_point intervalStart;
  std::int64_t intervalMark = 0;
};

}  // namespace corvane::transfer
