/*
 * Copies a file in chunks, split over several threads when the file is large and the link's round
 * trip long. CopyInLanes divides the file, each lane opens its own two ends and pumps between
 * them, and all lanes share one Outcome, the task and the progress meter. The meter's Add is
 * therefore called from several threads at once.
 */
#include "core/transfer/lanes.h"

#include <atomic>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace corvane::transfer {
namespace {

constexpr size_t kBufferSize = 65536;
constexpr std::uint64_t kLaneFileSize = 8 << 20;
constexpr auto kLaneRoundTrip = std::chrono::milliseconds(5);
constexpr std::uint64_t kToEnd = std::numeric_limits<std::uint64_t>::max();

// What the lanes of one copy share: the first failure, which also tells the others to stop.
class Outcome {
 public:
  // The flag is atomic so that lanes can poll it before each chunk without taking the mutex.
  bool Stopped() const { return failed.load(); }

  void Fail(util::Error error) {
    std::lock_guard lock(mu);
    if (!first) {
      first = std::move(error);
    }
    failed = true;
  }

  util::Status Result() {
    std::lock_guard lock(mu);
    if (first) {
      return std::unexpected(*first);
    }
    return {};
  }

 private:
  std::atomic<bool> failed = false;
  std::mutex mu;  // guards first
  std::optional<util::Error> first;
};

util::Status pump(LaneEnds& ends, ProgressMeter& progress, const Task& task,
                  const Outcome& outcome) {
  std::string buffer(kBufferSize, '\0');
  for (;;) {
    if (IsCancelled(task)) {
      return util::Fail("任务已被取消");
    }
    if (outcome.Stopped()) {
      return {};  // another lane's failure is the copy's result
    }
    auto read = ends.source->Read(buffer.data(), buffer.size());
    if (!read) {
      return std::unexpected(read.error());
    }
    if (*read == 0) {
      // Writes run ahead of their acknowledgements; a late refusal must still fail the copy.
      return ends.sink->Flush();
    }
    auto written = ends.sink->Write(std::string_view(buffer.data(), *read));
    if (!written) {
      return std::unexpected(written.error());
    }
    progress.Add(static_cast<std::int64_t>(*written));
  }
}

void runLane(int lane, std::uint64_t offset, std::uint64_t length, const OpenLane& open,
             ProgressMeter& progress, const Task& task, Outcome& outcome) {
  auto ends = open(lane, offset, length);
  if (!ends) {
    outcome.Fail(ends.error());
    return;
  }
  if (auto copied = pump(*ends, progress, task, outcome); !copied) {
    outcome.Fail(copied.error());
  }
}

}  // namespace

int LanesFor(const sftp::Client& client, std::uint64_t size, int maxLanes) {
  if (size < kLaneFileSize || client.RoundTrip() < kLaneRoundTrip) {
    return 1;
  }
  return std::clamp(maxLanes, 1, sftp::Client::kMaxChannels);
}

util::Status CopyInLanes(int lanes, std::uint64_t size, const OpenLane& open,
                         ProgressMeter& progress, const Task& task) {
  Outcome outcome;
  // The division drops the remainder, which the open-ended last lane picks up: 10 bytes in 3 lanes
  // give a share of 3 and offsets 0, 3 and 6, and the last lane copies 4. `lanes` must be at least
  // 1, which LanesFor ensures for its own results.
  std::uint64_t share = size / static_cast<std::uint64_t>(lanes);
  {
    // Leaving this block joins the threads, so each lane has ended and reported before Result is
    // read, and none outlives the locals it captured by reference.
    std::vector<std::jthread> others;
    for (int lane = 1; lane < lanes; ++lane) {
      std::uint64_t offset = share * static_cast<std::uint64_t>(lane);
      std::uint64_t length = lane == lanes - 1 ? kToEnd : share;
      others.emplace_back([&, lane, offset, length] {
        runLane(lane, offset, length, open, progress, task, outcome);
      });
    }
    runLane(0, 0, lanes == 1 ? kToEnd : share, open, progress, task, outcome);
  }
  return outcome.Result();
}

}  // namespace corvane::transfer
