// Memory of terminal sessions: ten views, each fed 10,000 lines of scrollback of typical output
// (about 60 of 160 columns used, some colour) through its reader thread, and the growth of the
// resident set over the process before they existed, with freed memory handed back first. Then
// one view with a scrollback of a million such lines: its growth, and how long a search over it
// takes for a word near the oldest line and for one that is nowhere.
#include <malloc.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "terminal_support.h"
#include "toolkit/terminal/view.h"

namespace {

using namespace corvane;

constexpr int kSessions = 10;
constexpr int kLines = 10000;
constexpr int kCols = 160;
constexpr int kRows = 48;
constexpr double kMb = 1e6;
constexpr int kLongHistory = 1000000;
constexpr double kLongGoalMb = 64;
constexpr double kSearchGoalMs = 300;

// A directory listing in colour, a log with a coloured level, a shell prompt, plain text: 25 to
// 95 columns, about 60 on average.
std::string typicalLine(std::uint64_t& seed) {
  seed = seed * 6364136223846793005u + 1442695040888963407u;
  auto pick = [&](int bits, unsigned n) { return static_cast<unsigned>((seed >> bits) % n); };
  static constexpr std::array<const char*, 6> kNames = {
      "config.yaml", "node_modules", "README.md", "build.log", "id_ed25519.pub", "backup-2024"};
  char line[256];
  switch (pick(33, 4)) {
    case 0:
      std::snprintf(line, sizeof line,
                    "-rw-r--r-- 1 deploy deploy %8u Mar %2u 12:%02u \x1b[01;34m%s\x1b[0m",
                    pick(20, 99999999), 1 + pick(40, 28), pick(45, 60), kNames[pick(50, 6)]);
      break;
    case 1:
      std::snprintf(
          line, sizeof line,
          "2024-03-%02u 12:%02u:%02u [\x1b[32mINFO\x1b[0m] worker-%u: request %u served in %u ms",
          1 + pick(20, 28), pick(25, 60), pick(30, 60), pick(40, 16), pick(10, 1000000),
          pick(45, 900));
      break;
    case 2:
      std::snprintf(line, sizeof line,
                    "\x1b[01;32mdeploy@web-%u\x1b[0m:\x1b[01;34m~/srv/app\x1b[0m$ tail -n 200 %s",
                    pick(20, 9), kNames[pick(50, 6)]);
      break;
    default:
      std::snprintf(line, sizeof line, "%.*s", 25 + static_cast<int>(pick(20, 70)),
                    "  upstream responded with 200 after retrying the connection twice; cache "
                    "entry refreshed and stored");
      break;
  }
  return line;
}

// Feeds the lines through the connection in reader-sized pieces, `first` ahead of them.
size_t feed(bench::MemoryConnection& c, int lines, std::uint64_t& seed, std::string first = {}) {
  size_t bytes = 0;
  std::string chunk = std::move(first);
  for (int line = 0; line < lines; ++line) {
    chunk += typicalLine(seed) + "\r\n";
    if (chunk.size() >= 64 * 1024) {
      bytes += chunk.size();
      c.Push(std::move(chunk));
      chunk.clear();
    }
  }
  bytes += chunk.size();
  c.Push(std::move(chunk));
  return bytes;
}

double millisecondsOf(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// One terminal with a million lines of scrollback; false when it did not keep them all.
bool longHistory() {
  malloc_trim(0);
  const size_t before = bench::ResidentBytes();
  auto conn = std::make_shared<bench::MemoryConnection>();
  auto view = toolkit::terminal::View::New(
      {.connection = conn, .cols = kCols, .rows = kRows, .historyLines = kLongHistory});
  if (!view) {
    std::fprintf(stderr, "terminal: %s\n", view.error().c_str());
    return false;
  }
  std::uint64_t seed = 11;
  const size_t bytes = feed(*conn, kLongHistory + kRows - 2, seed, "oldest-line-marker\r\n");
  conn->WaitDrained();
  (*view)->ScrollBy(kLongHistory * 2);
  if ((*view)->ScrollOffset() != kLongHistory) {
    std::fprintf(stderr, "the terminal holds %d lines of scrollback, not %d\n",
                 (*view)->ScrollOffset(), kLongHistory);
    return false;
  }
  (*view)->ScrollToBottom();
  malloc_trim(0);
  const size_t after = bench::ResidentBytes();
  size_t found = 0;
  const double oldestMs =
      millisecondsOf([&] { found = (*view)->Find("OLDEST-line", false).size(); });
  const double missMs =
      millisecondsOf([&] { found += (*view)->Find("nowhere-to-be-seen", false).size(); });
  std::printf(
      "terminal memory: one session at %dx%d with %d lines of scrollback (%.1f MB of output)\n",
      kCols, kRows, kLongHistory, static_cast<double>(bytes) / kMb);
  std::printf("  +%.1f MB (goal at most %.0f MB), %.0f bytes a line\n",
              static_cast<double>(after - before) / kMb, kLongGoalMb,
              static_cast<double>(after - before) / kLongHistory);
  std::printf(
      "  search over it: a word on the oldest line %.0f ms, a word found nowhere %.0f ms (goal "
      "under %.0f ms each); %zu found\n",
      oldestMs, missMs, kSearchGoalMs, found);
  return true;
}

}  // namespace

int main() {
  malloc_trim(0);
  const size_t empty = bench::ResidentBytes();

  std::vector<std::shared_ptr<bench::MemoryConnection>> conns;
  std::vector<std::unique_ptr<toolkit::terminal::View>> views;
  for (int i = 0; i < kSessions; ++i) {
    conns.push_back(std::make_shared<bench::MemoryConnection>());
    auto view = toolkit::terminal::View::New(
        {.connection = conns.back(), .cols = kCols, .rows = kRows, .historyLines = kLines});
    if (!view) {
      std::fprintf(stderr, "terminal: %s\n", view.error().c_str());
      return 1;
    }
    views.push_back(std::move(*view));
  }
  for (auto& c : conns) {
    c->WaitDrained();
  }
  malloc_trim(0);
  const size_t idle = bench::ResidentBytes();

  std::uint64_t seed = 7;
  size_t bytes = 0;
  for (auto& c : conns) {
    bytes += feed(*c, kLines + kRows, seed);
  }
  for (auto& c : conns) {
    c->WaitDrained();
  }
  for (auto& v : views) {
    v->ScrollBy(kLines * 2);
    if (v->ScrollOffset() != kLines) {
      std::fprintf(stderr, "a session holds %d lines of scrollback, not %d\n", v->ScrollOffset(),
                   kLines);
      return 1;
    }
    v->ScrollToBottom();
  }
  malloc_trim(0);
  const size_t full = bench::ResidentBytes();

  std::printf(
      "terminal memory: %d sessions at %dx%d, each with %d lines of scrollback (%.1f MB "
      "of output in all)\n",
      kSessions, kCols, kRows, kLines, static_cast<double>(bytes) / kMb);
  std::printf(
      "  empty process %.1f MB; sessions without output +%.1f MB; with scrollback "
      "+%.1f MB (goal at most 60 MB), %.0f bytes a line\n",
      static_cast<double>(empty) / kMb, static_cast<double>(idle - empty) / kMb,
      static_cast<double>(full - empty) / kMb,
      static_cast<double>(full - idle) / (kSessions * kLines));
  views.clear();
  conns.clear();
  return longHistory() ? 0 : 1;
}
