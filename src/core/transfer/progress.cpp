/*
 * Turns the byte counts reported by copying threads into the speed and percentage a task shows.
 * Each Add raises the task's atomic counter at once, but it takes task.mu only when the interval
 * has run out, so readers of the task are seldom held up.
 */
#include "core/transfer/progress.h"

#include <shared_mutex>

#include "core/sftp/format_size.h"

namespace corvane::transfer {
namespace {

constexpr auto kSampleInterval = std::chrono::milliseconds(500);

}  // namespace

std::string SpeedText(double bytesPerSecond) {
  return sftp::FormatSize(static_cast<std::int64_t>(bytesPerSecond), false) + "/s";
}

bool IsCancelled(const Task& task) {
  std::shared_lock lock(task.mu);
  return task.Status == StatusCancelled;
}

ProgressMeter::ProgressMeter(Task& task, Clock clock)
    : task(task), clock(std::move(clock)), intervalStart(this->clock()) {}

void ProgressMeter::Add(std::int64_t bytes) {
  task.TransferredBytes += bytes;
  auto now = clock();
  std::lock_guard lock(mu);
  // A thread that read `now` before another one moved intervalStart gets a negative difference and
  // returns here. Past this test `seconds` is at least 0.5, so the division below is never by
  // zero.
  if (now - intervalStart < kSampleInterval) {
    return;
  }
  std::int64_t done = task.TransferredBytes;
  double seconds = std::chrono::duration<double>(now - intervalStart).count();
  {
    std::unique_lock taskLock(task.mu);
    task.SpeedBytesSec = static_cast<double>(done - intervalMark) / seconds;
    task.SpeedHuman = SpeedText(task.SpeedBytesSec);
    if (task.TotalBytes > 0) {
      task.Percent = static_cast<float>(static_cast<double>(done) /
                                        static_cast<double>(task.TotalBytes) * 100);
    }
  }
  intervalStart = now;
  intervalMark = done;
}

}  // namespace corvane::transfer
