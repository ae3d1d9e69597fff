// Keys under a flood of output, in a real window under Xvfb: a shell in the terminal runs `yes`
// with 80-column lines, and a key typed through xdotool must stop it. Measured from just before
// xdotool starts until a frame shows the line the shell prints once the flood has ended, so the
// figure holds the key's way in, the output still queued before that line, and the frame. Twenty
// rounds of Ctrl+C (the flood in the foreground), then twenty of a plain key, echoed, that a
// reader in the foreground takes while the flood runs in the background. Medians beside the
// goal of 100 ms.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/virtual_display.h"
#include "terminal_support.h"

namespace {

using namespace corvane;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kCols = 160;
constexpr int kRows = 48;
constexpr int kRounds = 20;
constexpr const char* kTitle = "terminal latency bench";
constexpr auto kFloodFirst = 500ms;
constexpr auto kRoundTimeout = 10s;
constexpr double kGoalMs = 100;

// Each round ends with a line of its own and a pause, so that the line stays on screen until a
// frame has shown it.
constexpr const char* kScript =
    "line=$(printf '%080d' 0); trap : INT; i=0; "
    "while [ $i -lt 20 ]; do yes \"$line\"; printf '\\nacted-c%02d\\n' $i; sleep 0.2; "
    "i=$((i+1)); done; "
    "stty -icanon min 1 time 0; i=0; "
    "while [ $i -lt 20 ]; do yes \"$line\" & flood=$!; dd bs=1 count=1 >/dev/null 2>&1; "
    "kill $flood; wait $flood; printf '\\nacted-k%02d\\n' $i; sleep 0.2; i=$((i+1)); done";

std::string marker(char phase, int round) {
  char text[16];
  std::snprintf(text, sizeof text, "\nacted-%c%02d\n", phase, round);
  return text;
}

// When frames first showed each round's closing line, in round order.
class Rounds {
 public:
  void Frame(const std::string& screen) {
    std::lock_guard lock(mu);
    if (!started) {
      started = true;
      changed.notify_all();
    }
    const int next = static_cast<int>(shownAt.size());
    const char phase = next < kRounds ? 'c' : 'k';
    if (next < 2 * kRounds &&
        ("\n" + screen + "\n").find(marker(phase, next % kRounds)) != std::string::npos) {
      shownAt.push_back(Clock::now());
      changed.notify_all();
    }
  }
  void Abandon() {
    std::lock_guard lock(mu);
    abandoned = true;
  }
  bool Abandoned() {
    std::lock_guard lock(mu);
    return abandoned;
  }
  bool WaitStarted() {
    std::unique_lock lock(mu);
    return changed.wait_for(lock, 60s, [&] { return started; });
  }
  std::optional<Clock::time_point> WaitShown(int round) {
    std::unique_lock lock(mu);
    if (!changed.wait_for(lock, kRoundTimeout, [&] { return std::ssize(shownAt) > round; })) {
      return std::nullopt;
    }
    return shownAt[round];
  }

 private:
  std::mutex mu;
  std::condition_variable changed;
  bool started = false;
  bool abandoned = false;
  std::vector<Clock::time_point> shownAt;
};

// Clicks into the terminal and presses the keys of every round: the milliseconds each took.
// When a round is not shown, the rounds are abandoned (the flood would run on) and fewer come
// back.
std::vector<double> pressAll(const testing::VirtualDisplay& display, toolkit::Vec2 box,
                             Rounds& rounds) {
  std::vector<double> ms;
  if (!rounds.WaitStarted() || !display.Focus(kTitle) ||
      !display.Click(kTitle, static_cast<int>(box.x / 2), static_cast<int>(box.y / 2), 1)) {
    std::fprintf(stderr, "the window did not take the keyboard\n");
    rounds.Abandon();
    return ms;
  }
  for (int round = 0; round < 2 * kRounds; ++round) {
    std::this_thread::sleep_for(kFloodFirst);
    const auto pressed = Clock::now();
    display.PressKeys(round < kRounds ? "ctrl+c" : "x");
    auto shown = rounds.WaitShown(round);
    if (!shown) {
      std::fprintf(stderr, "round %d: nothing shown within %llds\n", round,
                   static_cast<long long>(kRoundTimeout.count()));
      rounds.Abandon();
      return ms;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(*shown - pressed).count());
  }
  return ms;
}

void report(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  const double median = ms[ms.size() / 2];
  std::printf("  %-36s median %6.1f ms   slowest %6.1f ms   goal %.0f ms: %s\n", what, median,
              ms.back(), kGoalMs, median <= kGoalMs ? "met" : "NOT met");
}

}  // namespace

int main() {
  testing::VirtualDisplay display(1600, 1000);
  if (!display.Ready()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  setenv("DISPLAY", display.Name().c_str(), 1);
  Rounds rounds;
  std::vector<double> ms;
  const toolkit::Vec2 box = bench::TerminalBox(kCols, kRows);
  std::thread keys([&] { ms = pressAll(display, box, rounds); });
  auto view = bench::RunTerminalWindow({.title = kTitle,
                                        .size = box,
                                        .command = {"/bin/sh", "-c", kScript},
                                        .cols = kCols,
                                        .rows = kRows,
                                        .afterFrame = [&](toolkit::terminal::View& v) {
                                          if (rounds.Abandoned()) {
                                            v.Close();
                                          } else {
                                            rounds.Frame(v.ScreenText());
                                          }
                                        }});
  keys.join();
  if (!view) {
    std::fprintf(stderr, "%s\n", view.error().c_str());
    return 1;
  }
  if (std::ssize(ms) != 2 * kRounds) {
    return 1;
  }
  std::printf(
      "terminal keys under a flood of `yes` (80-column lines) at %dx%d under Xvfb, from the key "
      "to the frame that shows the flood ended, %d rounds each\n",
      kCols, kRows, kRounds);
  report("Ctrl+C stops the flood", {ms.begin(), ms.begin() + kRounds});
  report("a typed key reaches the reader", {ms.begin() + kRounds, ms.end()});
  return 0;
}
