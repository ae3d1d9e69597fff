// Feeds arbitrary bytes, as any local program may send to a dynamic forward, through the SOCKS
// handshake: whole, cut in two where the first two bytes say, and one byte at a time, the
// outcome must be the same, since the network may split a request anywhere.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/forward/socks.h"

namespace {

struct Run {
  corvane::socks::Handshake::State state = corvane::socks::Handshake::State::NeedMore;
  std::string reply;
  corvane::socks::Target target;
  std::string leftover;

  bool operator==(const Run& other) const {
    return state == other.state && reply == other.reply && target.host == other.target.host &&
           target.port == other.target.port && leftover == other.leftover;
  }
};

Run Feed(std::string_view input, size_t chunkSize) {
  corvane::socks::Handshake handshake;
  Run run;
  for (size_t at = 0; at < input.size(); at += chunkSize) {
    run.state = handshake.Feed(input.substr(at, chunkSize), run.reply);
  }
  run.target = handshake.Destination();
  run.leftover = handshake.TakeLeftover();
  return run;
}

Run FeedCut(std::string_view input, size_t cut) {
  corvane::socks::Handshake handshake;
  Run run;
  (void)handshake.Feed(input.substr(0, cut), run.reply);
  run.state = handshake.Feed(input.substr(cut), run.reply);
  run.target = handshake.Destination();
  run.leftover = handshake.TakeLeftover();
  return run;
}

void CheckReady(const Run& run, std::string_view input) {
  const bool nameIsCString = run.target.host.find('\0') == std::string::npos;
  const bool portFits = run.target.port >= 0 && run.target.port <= 0xFFFF;
  const bool leftoverEndsInput = input.ends_with(run.leftover);
  if (run.target.host.empty() || !nameIsCString || !portFits || !leftoverEndsInput) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) {
    return 0;
  }
  const size_t cutChoice = (size_t{data[0]} << 8) | data[1];
  const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);
  const Run whole = Feed(input, input.size() + 1);
  if (!(FeedCut(input, cutChoice % (input.size() + 1)) == whole) || !(Feed(input, 1) == whole)) {
    std::abort();
  }
  if (whole.state == corvane::socks::Handshake::State::Ready) {
    CheckReady(whole, input);
  }
  return 0;
}
