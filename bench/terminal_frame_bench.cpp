// Frame cost: one frame of the window with four terminal elements of 200×50 cells each, every
// cell holding coloured text, built by the headless frame driver with the carried fonts. Before
// each measured frame every terminal scrolls by one new line, so each frame draws new content
// (the element keeps nothing between frames either way). Reports the UI thread's CPU time per
// frame, median and 90th percentile.
#include <imgui.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "terminal_support.h"
#include "toolkit/frame_driver.h"
#include "toolkit/layout.h"
#include "toolkit/terminal/element.h"

namespace {

using namespace corvane;
using namespace std::chrono_literals;

constexpr int kCols = 200;
constexpr int kRows = 50;
// These first frames run the same loop as the measured ones, but their times are thrown away.
constexpr int kWarmup = 30;
constexpr int kFrames = 300;

// The connection is shared with the view, so the benchmark can go on pushing output into it after
// the view is built.
struct Pane {
  std::shared_ptr<bench::MemoryConnection> conn = std::make_shared<bench::MemoryConnection>();
  std::unique_ptr<toolkit::terminal::View> view;
};

// A full row: words in changing colours, some bold, some on a coloured background.
std::string colouredLine(std::uint64_t seed) {
  static constexpr std::array<const char*, 8> kWords = {"build", "src/ui", "warning:", "ok",
                                                        "12.5%", "连接",   "return",   "0x7f3a"};
  std::string line;
  int used = 0;
  while (used < kCols) {
    // The multiplication wraps modulo 2^64. The choices below shift right first because the low
    // bits of such a generator repeat quickly.
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    std::string word = kWords[(seed >> 33) % kWords.size()];
    // Columns are counted, not bytes: the Chinese word takes six bytes in UTF-8 but two
    // double-width cells.
    int width = word == "连接" ? 4 : static_cast<int>(word.size());
    // Each word brings a trailing space. At column 195, "warning:" would need 9 and reach 204, so
    // five dots close the row instead and it never wraps.
    if (used + width + 1 > kCols) {
      line += std::string(static_cast<size_t>(kCols - used), '.');
      break;
    }
    line += "\x1b[38;5;" + std::to_string((seed >> 40) % 256) + "m";
    if ((seed >> 50) % 5 == 0) {
      line += "\x1b[1m";
    }
    if ((seed >> 53) % 7 == 0) {
      line += "\x1b[48;5;" + std::to_string((seed >> 20) % 256) + "m";
    }
    // The reset comes before the space, so a background colour stays under its word and bold does
    // not leak into the next one.
    line += word + "\x1b[0m ";
    used += width + 1;
  }
  return line;
}

// Counts only the calling thread, so work done on other threads stays out. Only the difference
// between two readings means anything.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// `before` must hold the generations read ahead of the push. Read later, they could already
// include the new line, and the loop would wait for a change that never comes.
void waitForNewContent(const std::vector<Pane>& panes, const std::vector<std::uint64_t>& before) {
  for (size_t i = 0; i < panes.size(); ++i) {
    panes[i].conn->WaitDrained();
    while (panes[i].view->Generation() == before[i]) {
      std::this_thread::sleep_for(100us);
    }
  }
}

}  // namespace

int main() {
  const toolkit::Vec2 box = bench::TerminalBox(kCols, kRows);
  std::vector<Pane> panes(4);
  for (auto& p : panes) {
    auto view = toolkit::terminal::View::New({.connection = p.conn, .cols = kCols, .rows = kRows});
    if (!view) {
      std::fprintf(stderr, "terminal: %s\n", view.error().c_str());
      return 1;
    }
    p.view = std::move(*view);
  }
  toolkit::FrameDriver driver({2 * box.x, 2 * box.y});
  driver.SetContent([&](toolkit::Frame& f) {
    toolkit::Column(f, {.grow = 1}, [&](const toolkit::Element&) {
      for (int r = 0; r < 2; ++r) {
        toolkit::Row(f, {}, [&](const toolkit::Element&) {
          for (int c = 0; c < 2; ++c) {
            toolkit::Column(
                f, {.width = box.x, .height = box.y, .align = toolkit::Align::Stretch},
                [&](const toolkit::Element&) { toolkit::Terminal(f, *panes[2 * r + c].view); });
          }
        });
      }
    });
  });
  // One frame without output lets the elements record their laid-out size, which is checked before
  // any rows are sent.
  driver.Step();
  std::uint64_t seed = 1;
  for (auto& p : panes) {
    if (p.view->laidCols != kCols || p.view->laidRows != kRows) {
      std::fprintf(stderr, "terminal laid out at %dx%d, not %dx%d\n", p.view->laidCols,
                   p.view->laidRows, kCols, kRows);
      return 1;
    }
    std::string screen;
    for (int r = 0; r < kRows; ++r) {
      // Breaks go between rows only: 50 rows, 49 breaks. The cursor stays on the last row, so the
      // "\r\n" that opens each later push scrolls by one line.
      screen += (r == 0 ? "" : "\r\n") + colouredLine(seed++);
    }
    p.conn->Push(std::move(screen));
  }

  std::vector<double> cpu;
  std::vector<double> wall;
  std::vector<std::uint64_t> before(panes.size());
  for (int frame = 0; frame < kWarmup + kFrames; ++frame) {
    for (size_t i = 0; i < panes.size(); ++i) {
      before[i] = panes[i].view->Generation();
      panes[i].conn->Push("\r\n" + colouredLine(seed++));
    }
    waitForNewContent(panes, before);
    // Read after the wait, so time spent waiting for the new line is not charged to the frame.
    double c0 = threadCpuMs();
    auto w0 = std::chrono::steady_clock::now();
    driver.Step();
    if (frame >= kWarmup) {
      cpu.push_back(threadCpuMs() - c0);
      wall.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count());
    }
  }
  std::sort(cpu.begin(), cpu.end());
  std::sort(wall.begin(), wall.end());
  // Expects sorted, non-empty values and rounds the rank down: with 300 samples, 0.9 gives 269.1
  // and so index 269.
  auto at = [](const std::vector<double>& v, double q) {
    return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
  };
  std::printf(
      "terminal frame: four %dx%d terminals of coloured text, each scrolled by a line per "
      "frame, %d frames (window %.0fx%.0f)\n",
      kCols, kRows, kFrames, 2 * box.x, 2 * box.y);
  std::printf(
      "  CPU per frame  median %.2f ms   p90 %.2f ms   (goal under 4 ms)   wall median "
      "%.2f ms\n",
      at(cpu, 0.5), at(cpu, 0.9), at(wall, 0.5));
  const ImDrawData* drawn = ImGui::GetDrawData();
  std::printf("  %d vertices in the last frame\n", drawn != nullptr ? drawn->TotalVtxCount : 0);
  return 0;
}
