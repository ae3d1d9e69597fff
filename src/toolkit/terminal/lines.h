#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/terminal/screen.h"

namespace corvane::toolkit::terminal {

// The rows of one line as the program wrote it, joined where the right margin wrapped them:
// one character per glyph (a mark-carrying cell gives its base character) with its place.
struct LogicalLine {
  std::uint64_t first = 0;  // the first row
  std::uint64_t end = 0;    // the row after the last
  std::u32string text;
  std::vector<SelectionPoint> at;  // where each character starts, and one past the last
};

// The logical line a row belongs to.
LogicalLine LineAround(const Screen& screen, std::uint64_t line);

// The characters a double-click keeps together: letters, digits and what paths and URLs are
// made of.
bool IsWordChar(char32_t c);
// The word under a point, or the single character there when it is not part of one.
Span WordAt(const Screen& screen, SelectionPoint p);
// The whole logical line around a row.
Span LineSpan(const Screen& screen, std::uint64_t line);
// The text between two points; a wrapped row continues without a line break.
std::string TextBetween(const Screen& screen, SelectionPoint from, SelectionPoint to);
// Every place the needle occurs, oldest first, wrapped rows searched as one line.
std::vector<Span> FindAll(const Screen& screen, std::u32string_view needle, bool matchCase);

}  // namespace corvane::toolkit::terminal
