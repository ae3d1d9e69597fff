#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/geometry.h"
#include "toolkit/terminal/connection.h"
#include "toolkit/terminal/view.h"

namespace corvane::bench {

// A terminal's byte stream held in memory, so that a view's reader thread is fed without a
// program or a pty in the way. Replies the view writes back are dropped.
class MemoryConnection : public toolkit::terminal::Connection {
 public:
  void Push(std::string bytes);
  // Waits until the reader took every byte pushed and came back for more: the view has fed them
  // all to its engine.
  void WaitDrained();

  std::expected<size_t, std::string> Read(char* buffer, size_t capacity) override;
  std::expected<void, std::string> Write(std::string_view) override { return {}; }
  void Resize(int, int) override {}
  void Close() override;

 private:
  std::mutex mu;
  std::condition_variable changed;
  std::deque<std::string> chunks;
  size_t offset = 0;  // into the front chunk
  bool readerWaiting = false;
  bool closed = false;
};

// The size, in toolkit units, of a terminal element whose grid is cols × rows at the default
// font size, found by laying one out with the carried fonts (registered first).
toolkit::Vec2 TerminalBox(int cols, int rows);

// A real window holding one terminal element alone, drawing frames as the program does, that
// runs a command until it ends.
struct TerminalWindow {
  std::string title = "terminal bench";
  toolkit::Vec2 size;
  std::vector<std::string> command;
  int cols = 0;
  int rows = 0;
  // Called on the UI thread after each frame drew the terminal.
  std::function<void(toolkit::terminal::View&)> afterFrame{};
};

// Runs the window until its command has ended and a frame was drawn after that: the view as it
// was left, or why the window could not run (the carried fonts are registered first).
std::expected<std::unique_ptr<toolkit::terminal::View>, std::string> RunTerminalWindow(
    const TerminalWindow& window);

// The process's resident memory now.
size_t ResidentBytes();

}  // namespace corvane::bench
