#include "toolkit/terminal/lines.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "toolkit/terminal/cluster.h"
#include "toolkit/utf8.h"

namespace corvane::toolkit::terminal {
namespace {

constexpr std::u32string_view kWordPunctuation = U"-_./~:@%+=?&#";

char32_t folded(char32_t c) {
  if (c < 0x80) {
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
  }
  return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

// Where a row's text ends. A wrapped row goes on to the margin but for a blank end, the cell a
// wide character did not fit in; the last row of a line leaves its trailing blanks out.
template <class CharAt>
int glyphsEnd(CharAt charAt, int cols, bool wrapped) {
  int used = cols;
  while (used > 0 && (charAt(used - 1) == 0 || (!wrapped && charAt(used - 1) == kWideTail))) {
    --used;
  }
  return used;
}

int textEnd(const Cell* row, int cols, bool wrapped) {
  return glyphsEnd([row](int c) { return row[c].ch; }, cols, wrapped);
}

// Appends one row's glyphs: one character each, a blank as a space, a wide character's right
// half left out. `place` hears where each one starts.
template <class CharAt, class Place>
void appendGlyphs(std::u32string& text, CharAt charAt, int cols, bool wrapped, Place place) {
  const int used = glyphsEnd(charAt, cols, wrapped);
  for (int c = 0; c < used; ++c) {
    const char32_t ch = charAt(c);
    if (ch == kWideTail) {
      continue;
    }
    text.push_back(ch == 0 ? U' ' : BaseChar(ch));
    place(c);
  }
}

void appendRow(LogicalLine& out, const Cell* row, int cols, std::uint64_t line, bool wrapped) {
  appendGlyphs(
      out.text, [row](int c) { return row[c].ch; }, cols, wrapped,
      [&](int c) {
        out.at.push_back({line, c});
      });
}

// A logical line's text, as LineAround gives it, read straight from the packed history where
// it is there: searching a long history must not unpack every line into cells. Clusters are
// left as their codes. With `at`, where each character starts and one past the last, as
// LineAround has them. Returns the row after the line.
std::uint64_t lineText(const Screen& screen, std::uint64_t line, std::u32string& text,
                       std::vector<Cell>& row, std::vector<SelectionPoint>* at) {
  const History& history = screen.Lines();
  const std::uint64_t gridStart = screen.FirstLine() + history.Size();
  std::vector<int> cols;
  SelectionPoint end{line, 0};  // past the last character
  text.clear();
  for (; line < gridStart; ++line) {
    cols.clear();
    const bool wrapped = history.AppendGlyphs(static_cast<size_t>(line - screen.FirstLine()), text,
                                              at != nullptr ? &cols : nullptr);
    if (at != nullptr && cols.size() > 1) {
      for (size_t i = 0; i + 1 < cols.size(); ++i) {
        at->push_back({line, cols[i]});
      }
      end = {line, cols.back()};
    }
    if (!wrapped) {
      if (at != nullptr) {
        at->push_back(end);
      }
      return line + 1;
    }
  }
  for (;; ++line) {
    const bool wrapped = screen.LineWrapped(line) && line + 1 < screen.EndLine();
    screen.CopyLine(line, row.data());
    appendGlyphs(
        text, [&row](int c) { return row[static_cast<size_t>(c)].ch; }, screen.Cols(), wrapped,
        [&](int c) {
          if (at != nullptr) {
            at->push_back({line, c});
            end = {line, c + std::max<int>(row[static_cast<size_t>(c)].width, 1)};
          }
        });
    if (!wrapped) {
      if (at != nullptr) {
        at->push_back(end);
      }
      return line + 1;
    }
  }
}

// What a search compares: clusters as their base characters, and without case unless asked.
void searchable(std::u32string& text, bool matchCase) {
  for (char32_t& c : text) {
    if (c >= 0x80 && IsCluster(c)) {
      c = BaseChar(c);
    }
    if (!matchCase) {
      c = folded(c);
    }
  }
}

size_t indexOf(const LogicalLine& l, SelectionPoint p) {
  auto it = std::upper_bound(l.at.begin(), l.at.end() - 1, p);
  return static_cast<size_t>(std::max<std::ptrdiff_t>(it - l.at.begin() - 1, 0));
}

}  // namespace

LogicalLine LineAround(const Screen& screen, std::uint64_t line) {
  LogicalLine out;
  const std::uint64_t first = screen.FirstLine();
  const std::uint64_t end = screen.EndLine();
  line = std::clamp(line, first, end - 1);
  while (line > first && screen.LineWrapped(line - 1)) {
    --line;
  }
  out.first = line;
  std::vector<Cell> row(static_cast<size_t>(screen.Cols()));
  for (;;) {
    screen.CopyLine(line, row.data());
    const bool wrapped = screen.LineWrapped(line) && line + 1 < end;
    appendRow(out, row.data(), screen.Cols(), line, wrapped);
    ++line;
    if (!wrapped) {
      break;
    }
  }
  out.end = line;
  if (out.at.empty()) {
    out.at.push_back({out.first, 0});
  } else {
    SelectionPoint last = out.at.back();
    screen.CopyLine(last.line, row.data());
    last.col += std::max<int>(row[static_cast<size_t>(last.col)].width, 1);
    out.at.push_back(last);
  }
  return out;
}

bool IsWordChar(char32_t c) {
  if (c >= 0x80) {
    // Letters, digits and ideographs; full-width punctuation ends a word as ASCII's does.
    const auto u = static_cast<UChar32>(c);
    return !u_isUWhiteSpace(u) && !u_ispunct(u);
  }
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         kWordPunctuation.find(c) != std::u32string_view::npos;
}

Span WordAt(const Screen& screen, SelectionPoint p) {
  LogicalLine l = LineAround(screen, p.line);
  if (l.text.empty()) {
    return {p, p};
  }
  size_t i = indexOf(l, p);
  if (i >= l.text.size()) {
    return {p, p};
  }
  size_t from = i;
  size_t to = i + 1;
  if (IsWordChar(l.text[i])) {
    while (from > 0 && IsWordChar(l.text[from - 1])) {
      --from;
    }
    while (to < l.text.size() && IsWordChar(l.text[to])) {
      ++to;
    }
  }
  return {l.at[from], l.at[to]};
}

Span LineSpan(const Screen& screen, std::uint64_t line) {
  LogicalLine l = LineAround(screen, line);
  return {{l.first, 0}, {l.end - 1, screen.Cols()}};
}

std::string TextBetween(const Screen& screen, SelectionPoint from, SelectionPoint to) {
  std::vector<Cell> row(static_cast<size_t>(screen.Cols()));
  std::string text;
  const std::uint64_t first = std::max(from.line, screen.FirstLine());
  for (std::uint64_t line = first; line <= to.line && line < screen.EndLine(); ++line) {
    screen.CopyLine(line, row.data());
    int start = line == from.line ? std::clamp(from.col, 0, screen.Cols()) : 0;
    int end = line == to.line ? std::clamp(to.col, 0, screen.Cols()) : screen.Cols();
    const bool wrapped = screen.LineWrapped(line) && line != to.line;
    if (wrapped) {
      end = std::min(end, textEnd(row.data(), screen.Cols(), true));
      for (int c = start; c < end; ++c) {
        if (row[c].ch != kWideTail) {
          AppendCell(text, row[c].ch == 0 ? U' ' : row[c].ch);
        }
      }
    } else {
      text += RowText(row.data(), start, end);
      if (line != to.line) {
        text += '\n';
      }
    }
  }
  return text;
}

std::vector<Span> FindAll(const Screen& screen, std::u32string_view needle, bool matchCase) {
  std::vector<Span> found;
  if (needle.empty()) {
    return found;
  }
  std::u32string wanted(needle);
  if (!matchCase) {
    std::transform(wanted.begin(), wanted.end(), wanted.begin(), folded);
  }
  std::u32string text;
  std::vector<SelectionPoint> places;
  std::vector<Cell> row(static_cast<size_t>(screen.Cols()));
  for (std::uint64_t line = screen.FirstLine(); line < screen.EndLine();) {
    const std::uint64_t next = lineText(screen, line, text, row, nullptr);
    searchable(text, matchCase);
    size_t at = text.find(wanted);
    if (at != std::u32string::npos) {
      places.clear();
      lineText(screen, line, text, row, &places);  // where each character is, for the few
      searchable(text, matchCase);
      for (; at != std::u32string::npos; at = text.find(wanted, at + 1)) {
        found.push_back({places[at], places[at + wanted.size()]});
      }
    }
    line = next;
  }
  return found;
}

}  // namespace corvane::toolkit::terminal
