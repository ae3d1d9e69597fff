#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "toolkit/terminal/engine.h"
#include "toolkit/terminal/lines.h"
#include "toolkit/terminal/links.h"

namespace corvane::toolkit::terminal::fuzz {

// Plays bytes through an engine as a terminal meets them. The first four choose the size (byte 0
// the columns, 1 the rows), the history (2) and the size of each read (3); the rest is a server's
// output, fed read by read, with the answers and the title taken after each read and the window
// resized after every seventh. Then the user's side: searching the history, selecting around a
// point, the keys, the mouse and a paste, clearing, and more output: the row it ends on.
inline std::string PlayEngineInput(std::span<const std::uint8_t> data) {
  if (data.size() < 4) {
    return {};
  }
  const int cols = 2 + data[0] % 120;
  const int rows = 1 + data[1] % 50;
  const size_t history = 200 + data[2] % 64;
  const size_t piece = 1 + data[3] % 97;
  Engine e(cols, rows, history);
  const std::string_view output(reinterpret_cast<const char*>(data.data()) + 4, data.size() - 4);
  for (size_t n = 1, at = 0; at < output.size(); ++n, at += piece) {
    e.Feed(output.substr(at, piece));
    e.TakeReplies();
    e.TakeTitle();
    if (n % 7 == 0) {
      e.Resize(2 + static_cast<int>((cols + n) % 130), 1 + static_cast<int>((rows + n) % 60));
    }
  }
  const Screen& screen = e.View();
  FindAll(screen, U"a", false);
  FindAll(screen, U"中 ", true);
  const std::uint64_t lines = screen.EndLine() - screen.FirstLine();
  const SelectionPoint p{screen.FirstLine() + data[2] % lines, data[1] % screen.Cols()};
  WordAt(screen, p);
  LineSpan(screen, p.line);
  LinkAt(screen, p, [&e](std::uint16_t id) { return e.LinkTarget(id); });
  TextBetween(screen, {screen.FirstLine(), 0}, {screen.EndLine(), 0});
  e.EncodeKey(Key::Up, mod::Shift);
  e.EncodeChar(U'c', mod::Ctrl);
  e.EncodeMouse(1, true, data[1] % screen.Rows(), data[0] % screen.Cols(), 0);
  e.EncodeMouseMove(0, 0, 0);
  e.EncodePaste("pasted\n");
  e.ClearScrollback();
  e.Feed("\r\nafter");
  return RowText(screen.Active().Row(screen.cursor.row), 0, screen.Cols());
}

}  // namespace corvane::toolkit::terminal::fuzz
