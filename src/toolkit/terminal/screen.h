#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/utf8.h"

namespace corvane::toolkit::terminal {

// A colour as the program asked for it: 0xTTRRGGBB with tag 0 the default, 1 a palette index
// in the low byte, 2 an RGB value. The view's theme turns it into a colour on screen.
using CellColor = std::uint32_t;
inline constexpr CellColor kDefaultColor = 0;
inline constexpr CellColor IndexedColor(std::uint8_t index) {
  return 0x01000000u | index;
}
inline constexpr CellColor RgbColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return 0x02000000u | (r << 16) | (g << 8) | b;
}

namespace attr {
inline constexpr std::uint8_t Bold = 1;
inline constexpr std::uint8_t Italic = 2;
inline constexpr std::uint8_t Underline = 4;
inline constexpr std::uint8_t Inverse = 8;
inline constexpr std::uint8_t Strike = 16;
inline constexpr std::uint8_t Dim = 32;
inline constexpr std::uint8_t Overline = 64;
}  // namespace attr

// How an underlined cell is underlined; single while the Underline attribute is off.
enum class UnderlineStyle : std::uint8_t { Single, Double, Curly, Dotted, Dashed };

struct Pen {
  CellColor fg = kDefaultColor;
  CellColor bg = kDefaultColor;
  CellColor underlineColor = kDefaultColor;  // default: the text's colour
  std::uint8_t attrs = 0;
  UnderlineStyle underline = UnderlineStyle::Single;
  std::uint16_t link = 0;  // a hyperlink the program marked, by the engine's number; 0: none
  bool operator==(const Pen&) const = default;
};

// The right half of a wide character.
inline constexpr char32_t kWideTail = 0xFFFFFFFF;

struct Cell {
  char32_t ch = 0;  // 0: blank
  Pen pen;
  std::uint8_t width = 1;

  // An erased cell: no character, the eraser's background.
  static Cell Blank(Pen eraser) {
    Cell c;
    c.pen.bg = eraser.bg;
    return c;
  }
};

// One line of scrollback, stored compactly: its used cells' characters and the runs of pen
// changes, never a full row of cells.
struct HistoryLine {
  struct Run {
    std::uint16_t start;
    Pen pen;
  };
  // One byte a cell while every character of the line is below U+0100, as most are; the
  // characters themselves otherwise.
  std::string narrow;
  std::u32string wide;
  std::vector<Run> runs;
  bool wrapped = false;  // the text goes on in the next line: it was cut by the right margin

  size_t Size() const { return wide.empty() ? narrow.size() : wide.size(); }
  char32_t At(size_t i) const {
    return wide.empty() ? static_cast<unsigned char>(narrow[i]) : wide[i];
  }
};

// The visible rows. Rows are reached through an order table, so scrolling a region rotates
// row numbers and clears one row instead of moving every cell.
class Grid {
 public:
  Grid(int cols, int rows);
  int Cols() const { return cols; }
  int Rows() const { return rows; }
  // Writing through this may touch any cell of the row.
  Cell* Row(int r) { return WriteRow(r, cols); }
  const Cell* Row(int r) const { return &cells[static_cast<size_t>(order[r]) * cols]; }
  // For writes that stay left of `endCol`.
  Cell* WriteRow(int r, int endCol) {
    auto stored = static_cast<size_t>(order[r]);
    extents[stored] = std::max(extents[stored], static_cast<std::uint16_t>(endCol));
    return &cells[stored * cols];
  }
  // The cells from here to the right edge are blank, with no colour: a row's untouched end is
  // neither cleared nor scanned again.
  int Extent(int r) const { return extents[static_cast<size_t>(order[r])]; }
  // Moves rows [top, bottom) up by n (down when n is negative); the rows uncovered are blank.
  void ScrollRows(int top, int bottom, int n, Pen blank);
  // Clearing a whole row also ends its wrap.
  void Clear(int row, int fromCol, int toCol, Pen blank);
  void Resize(int cols, int rows);
  // A wrapped row goes on in the row below: the right margin cut it, not a line end.
  bool Wrapped(int r) const { return wrapped[static_cast<size_t>(order[r])] != 0; }
  void SetWrapped(int r, bool on) { wrapped[static_cast<size_t>(order[r])] = on ? 1 : 0; }

 private:
  int cols;
  int rows;
  std::vector<Cell> cells;
  std::vector<int> order;
  std::vector<std::uint8_t> wrapped;   // by stored row, as cells
  std::vector<std::uint16_t> extents;  // by stored row
};

// The lines that scrolled off the top, oldest first, up to a capacity.
class History {
 public:
  explicit History(size_t capacity) : capacity(capacity) {}
  // A row of the grid whose cells from `extent` on are blank.
  void Push(const Cell* row, int extent, bool wrapped);
  // The newest line, taken back (a taller screen shows it again); false when there is none.
  bool PopNewest(Cell* row, int cols, bool* wrapped);
  void Expand(size_t index, Cell* row, int cols) const;
  // All of a line's cells, however wide it was written.
  void AppendCells(size_t index, std::vector<Cell>& out) const;
  const HistoryLine& Line(size_t index) const { return lines[index]; }
  size_t Size() const { return lines.size(); }
  // Lines dropped from the front so far: absolute line numbers stay stable.
  std::uint64_t Dropped() const { return dropped; }
  void Clear();

 private:
  static void expandLine(const HistoryLine& line, Cell* row, int cols);
  static void storeCells(HistoryLine& line, const Cell* row, int used);

  std::deque<HistoryLine> lines;
  size_t capacity;
  std::uint64_t dropped = 0;
};

// A place on the screen or in the history: an absolute line number and a column.
struct SelectionPoint {
  std::uint64_t line = 0;
  int col = 0;
  auto operator<=>(const SelectionPoint&) const = default;
};

// From one point up to (not including) another.
struct Span {
  SelectionPoint from;
  SelectionPoint to;
  bool operator==(const Span&) const = default;
  bool Contains(SelectionPoint p) const { return from <= p && p < to; }
  bool Overlaps(const Span& o) const { return from < o.to && o.from < to; }
};

struct CursorState {
  int row = 0;
  int col = 0;
  bool visible = true;
};

// The screen model under the engine: the primary grid with its history, and the alternate grid
// that full-screen programs draw on.
class Screen {
 public:
  Screen(int cols, int rows, size_t historyLines);

  int Cols() const { return primary.Cols(); }
  int Rows() const { return primary.Rows(); }
  Grid& Active() { return alternateActive ? alternate : primary; }
  const Grid& Active() const { return alternateActive ? alternate : primary; }
  const History& Lines() const { return history; }
  bool AlternateActive() const { return alternateActive; }
  void UseAlternate(bool on);
  void ClearHistory() { history.Clear(); }

  // Inline: it runs once per character drawn, the hottest path of the terminal.
  void Put(int row, int col, char32_t ch, int width, Pen pen);
  // Printable ASCII, one byte per cell, within the row.
  void PutPlain(int row, int col, std::string_view text, Pen pen);
  // Scrolls full-width rows; lines leaving the top of the primary screen enter the history.
  void Scroll(int top, int bottom, int n, Pen blank);
  void Move(int destRow, int destCol, int srcRow, int srcCol, int rows, int cols);
  void Erase(int top, int bottom, int left, int right, Pen blank);
  // A new width rewraps the primary screen's lines and its history, also under the alternate
  // screen; returns how far the active cursor's character moved, rows down and columns right,
  // so the cursor stays on it.
  std::pair<int, int> Resize(int cols, int rows, int cursorRow, int cursorCol);
  // Once the alternate screen is left: where the primary screen's cursor now belongs, when the
  // primary screen was resized under it.
  std::optional<CursorState> TakePrimaryCursor();

  // A line by absolute number: history lines first (counting dropped ones), then the grid.
  std::uint64_t FirstLine() const { return history.Dropped(); }
  std::uint64_t EndLine() const { return history.Dropped() + history.Size() + Rows(); }
  void CopyLine(std::uint64_t line, Cell* out) const;
  bool LineWrapped(std::uint64_t line) const;

  // From here on, notes the cells output changes, for a selection that must not outlive its
  // text. Lines scrolling into the history keep their numbers and count as unchanged.
  void WatchChanges();
  void StopWatchingChanges() { watching = false; }
  // What changed since WatchChanges or the last call, from the first cell to past the last.
  std::optional<Span> TakeChanges();

  CursorState cursor;

 private:
  std::pair<int, int> resizePrimary(int cols, int rows, int cursorRow, int cursorCol);
  int resizeRows(int cols, int rows, int cursorRow);
  std::pair<int, int> reflow(int cols, int rows, int cursorRow, int cursorCol);
  void noteChange(int top, int left, int bottom, int right) {
    if (watching) {
      noteRows(top, left, bottom, right);
    }
  }
  void noteRows(int top, int left, int bottom, int right);

  Grid primary;
  Grid alternate;
  History history;
  bool alternateActive = false;
  CursorState primaryCursor;  // while the alternate screen is active
  bool primaryResized = false;
  bool watching = false;
  std::optional<Span> changed;
};

inline void Screen::Put(int row, int col, char32_t ch, int width, Pen pen) {
  Grid& g = Active();
  if (row < 0 || row >= g.Rows() || col < 0 || col >= g.Cols()) {
    return;
  }
  int end = std::min(col + width, g.Cols());
  Cell* r = g.WriteRow(row, std::min(end + 1, g.Cols()));
  // Overwriting half of a wide character blanks its other half.
  if (r[col].ch == kWideTail && col > 0 && r[col - 1].width == 2) {
    r[col - 1] = Cell::Blank(r[col - 1].pen);
  }
  if (r[end - 1].width == 2 && end < g.Cols()) {
    r[end] = Cell::Blank(r[end].pen);
  }
  noteChange(row, col > 0 ? col - 1 : col, row, end + 1);
  r[col].ch = ch;
  r[col].pen = pen;
  r[col].width = static_cast<std::uint8_t>(width);
  for (int c = col + 1; c < end; ++c) {
    r[c].ch = kWideTail;
    r[c].pen = pen;
    r[c].width = 0;
  }
}

inline void Screen::PutPlain(int row, int col, std::string_view text, Pen pen) {
  const int end = col + static_cast<int>(text.size());
  noteChange(row, col, row, end + 1);
  Cell* r = Active().WriteRow(row, std::min(end + 1, Cols())) + col;
  // Field by field: a whole cell built first and then copied stalls on the copy.
  for (char c : text) {
    r->ch = static_cast<char32_t>(c);
    r->pen = pen;
    r->width = 1;
    ++r;
  }
  if (end < Cols() && r->ch == kWideTail) {
    *r = Cell::Blank(r->pen);  // the character whose right half it was is gone
  }
}

// The text of cells, trailing blanks dropped; wide tails are skipped.
std::string RowText(const Cell* row, int fromCol, int toCol);
// A cell's character in UTF-8, with its combining marks.
void AppendCell(std::string& out, char32_t c);

}  // namespace corvane::toolkit::terminal
