/*
 * Feeds a terminal view from memory and measures terminals for benchmarks. Pushed chunks queue
 * under one mutex until the view's reader takes them through Read, and a single condition variable
 * carries the signals both ways: data for the reader, and the reader's idleness for WaitDrained.
 * The remaining functions turn a grid size into a box, run a command in a real window and report
 * memory use.
 */
#include "terminal_support.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "assets/fonts.h"
#include "toolkit/application.h"
#include "toolkit/frame_driver.h"
#include "toolkit/layout.h"
#include "toolkit/terminal/element.h"

namespace corvane::bench {

void MemoryConnection::Push(std::string bytes) {
  {
    std::lock_guard lock(mu);
    chunks.push_back(std::move(bytes));
  }
  changed.notify_all();
}

void MemoryConnection::WaitDrained() {
  std::unique_lock lock(mu);
  // Both tests are needed: right after a Push readerWaiting can still be true from the earlier
  // wait, and an empty queue alone may mean that the last bytes were taken but are still being
  // processed. Close ends the wait too, even with chunks left.
  changed.wait(lock, [&] { return closed || (chunks.empty() && readerWaiting); });
}

std::expected<size_t, std::string> MemoryConnection::Read(char* buffer, size_t capacity) {
  std::unique_lock lock(mu);
  readerWaiting = true;
  // Wakes WaitDrained, which may be waiting for just this flag; the wait below then releases the
  // mutex so that it can look.
  changed.notify_all();
  changed.wait(lock, [&] { return closed || !chunks.empty(); });
  readerWaiting = false;
  size_t n = 0;
  // One read can span chunks and stop inside one. With "abc" and "defg" queued and a capacity of
  // 5, it copies 3 bytes, pops the first chunk, copies 2 more and leaves offset at 2, so the next
  // read starts at "fg". Chunks queued before Close are still delivered; a closed, empty queue
  // gives 0.
  while (n < capacity && !chunks.empty()) {
    const std::string& front = chunks.front();
    size_t take = std::min(capacity - n, front.size() - offset);
    std::copy_n(front.data() + offset, take, buffer + n);
    n += take;
    offset += take;
    if (offset == front.size()) {
      chunks.pop_front();
      offset = 0;
    }
  }
  return n;
}

void MemoryConnection::Close() {
  {
    std::lock_guard lock(mu);
    closed = true;
  }
  changed.notify_all();
}

toolkit::Vec2 TerminalBox(int cols, int rows) {
  if (auto fonts = assets::fonts::Register(); !fonts) {
    std::fprintf(stderr, "fonts: %s\n", fonts.error().Message().c_str());
    std::exit(1);
  }
  // A box far larger than any grid measured: the cell size then follows from the grid it holds
  // to within a small fraction of a cell.
  constexpr float kProbe = 20000;
  auto view = toolkit::terminal::View::New({.connection = std::make_shared<MemoryConnection>()});
  if (!view) {
    std::fprintf(stderr, "terminal: %s\n", view.error().c_str());
    std::exit(1);
  }
  toolkit::FrameDriver driver;
  driver.SetContent([&](toolkit::Frame& f) {
    toolkit::Column(f, {.width = kProbe, .height = kProbe, .align = toolkit::Align::Stretch},
                    [&](const toolkit::Element&) { toolkit::Terminal(f, **view); });
  });
  // The grid counts read below are set by this one layout pass.
  driver.Step();
  // The box holds laidCols whole cells and perhaps part of another, so half a cell is the middle
  // guess. With 2500 columns laid, the width is 20000 / 2500.5, about 7.998.
  float cellWidth = kProbe / (static_cast<float>((*view)->laidCols) + 0.5f);
  float cellHeight = kProbe / (static_cast<float>((*view)->laidRows) + 0.5f);
  const toolkit::Edges padding = toolkit::TerminalStyle{}.padding;
  // The spare half cell absorbs the small error in the estimate, so that rounding down still gives
  // the wanted count: 80 columns of 7.998 ask for about 643.8 before padding.
  return {(static_cast<float>(cols) + 0.5f) * cellWidth + padding.Horizontal(),
          (static_cast<float>(rows) + 0.5f) * cellHeight + padding.Vertical()};
}

std::expected<std::unique_ptr<toolkit::terminal::View>, std::string> RunTerminalWindow(
    const TerminalWindow& spec) {
  if (auto fonts = assets::fonts::Register(); !fonts) {
    return std::unexpected("fonts: " + fonts.error().Message());
  }
  toolkit::Application gui;
  toolkit::Window* window = nullptr;
  std::atomic<bool> ended{false};
  auto view = toolkit::terminal::View::New(
      {.command = spec.command, .cols = spec.cols, .rows = spec.rows, .onExit = [&](int) {
         ended = true;
         window->RequestFrame();
       }});
  if (!view) {
    return std::unexpected("terminal: " + view.error());
  }
  bool quitting = false;
  gui.OnReady([&] {
    window = gui.OpenWindow({spec.title, spec.size.x, spec.size.y, [&](toolkit::Frame& f) {
                               // Read once before drawing: an exit that arrives while this frame
                               // is drawn must not count, as the frame may lack the last output.
                               // The frame requested by onExit then sees it.
                               const bool done = ended;
                               toolkit::Column(
                                   f, {.grow = 1, .align = toolkit::Align::Stretch},
                                   [&](const toolkit::Element&) { toolkit::Terminal(f, **view); });
                               if (spec.afterFrame) {
                                 spec.afterFrame(**view);
                               }
                               if (done && !quitting) {
                                 quitting = true;
                                 // Posted so that the quit runs outside the frame callback;
                                 // quitting keeps later frames from posting it again.
                                 gui.Post([&] { gui.Quit(); });
                               }
                             }});
  });
  if (auto ran = gui.Run(); !ran) {
    return std::unexpected("window: " + ran.error());
  }
  return std::move(*view);
}

size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  size_t size = 0;
  size_t resident = 0;
  // The second field counts resident pages, so 2500 pages of 4096 bytes give 10240000. If the file
  // cannot be read, resident stays 0 and so does the result.
  statm >> size >> resident;
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace corvane::bench
