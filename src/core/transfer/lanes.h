#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/sftp/client.h"
#include "core/transfer/progress.h"
#include "core/util/stream.h"

namespace corvane::transfer {

// The two ends of one lane of a copy.
struct LaneEnds {
  std::unique_ptr<util::ByteReader> source;
  std::unique_ptr<util::ByteWriter> sink;
};

// Opens one lane: the source reading from `offset` on, at most `length` bytes, and the sink
// writing from `offset` on. `channel` is the SFTP channel the lane's remote end should use.
using OpenLane =
    std::function<util::Result<LaneEnds>(int channel, std::uint64_t offset, std::uint64_t length)>;

// How many lanes a file of `size` bytes is worth. One channel's window holds a few MiB, so on a
// link with a long round trip it caps a copy at a few MiB per round trip; lanes on channels of
// their own lift that cap. On a short round trip the window never fills and one lane is as fast.
int LanesFor(const sftp::Client& client, std::uint64_t size, int maxLanes);

// Copies in `lanes` contiguous ranges of a file of `size` bytes, each lane on a thread of its
// own (the first on the caller's), with its own requests in flight; the last range runs on to
// the source's end. Every lane stops within a chunk once the task is cancelled or another lane
// has failed; the first failure is the result. Every end is closed before this returns.
util::Status CopyInLanes(int lanes, std::uint64_t size, const OpenLane& open,
                         ProgressMeter& progress, const Task& task);

}  // namespace corvane::transfer
