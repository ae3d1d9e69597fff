/*
 * Holds what a terminal shows: two grids of cells, and the history that rows leaving the top of
 * the primary grid go into. Screen sends drawing and scrolling to the active grid, and Grid finds
 * a visible row's cells, wrap flag and extent through its order table. Lines have absolute
 * numbers, counting dropped lines, then the history, then the active grid, and change notes and
 * line lookups both rely on that count. Rows must be pushed to the history before ScrollRows,
 * which blanks them. On a resize, a new width goes through reflow and an unchanged one through
 * resizeRows.
 */
#include "toolkit/terminal/screen.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "toolkit/terminal/cluster.h"

namespace corvane::toolkit::terminal {
namespace {

// Filling from a constant: a blank built in the loop had the compiler store its width byte and
// read the cell back across it on every cell, a store-forwarding stall that made clearing rows
// several times slower.
constexpr Cell kBlankCell{};

// Columns up to the last cell that has a character or a pen other than the default; a coloured
// blank counts as used.
int usedLength(const Cell* row, int cols) {
  int used = cols;
  while (used > 0 && row[used - 1].ch == 0 && row[used - 1].pen == Pen{}) {
    --used;
  }
  return used;
}

}  // namespace

Grid::Grid(int cols, int rows)
    : cols(cols),
      rows(rows),
      cells(static_cast<size_t>(cols) * rows),
      order(rows),
      wrapped(static_cast<size_t>(rows)),
      extents(static_cast<size_t>(rows)) {
  std::iota(order.begin(), order.end(), 0);
}

// Wrap flags and extents are kept by stored row, so they travel with the rotated numbers. With top
// 0, bottom 4 and n 1, order {0,1,2,3} becomes {1,2,3,0}, and the last row, formerly the first, is
// cleared.
void Grid::ScrollRows(int top, int bottom, int n, Pen blank) {
  int height = bottom - top;
  if (n == 0 || height <= 0) {
    return;
  }
  // Nothing survives a shift this large, and the rotations below need n smaller than the height to
  // stay within the region.
  if (std::abs(n) >= height) {
    for (int r = top; r < bottom; ++r) {
      Clear(r, 0, cols, blank);
    }
    return;
  }
  if (n > 0) {
    std::rotate(order.begin() + top, order.begin() + top + n, order.begin() + bottom);
    for (int r = bottom - n; r < bottom; ++r) {
      Clear(r, 0, cols, blank);
    }
  } else {
    // n is negative here: with top 0, bottom 4 and n -1, {0,1,2,3} becomes {3,0,1,2}.
    std::rotate(order.begin() + top, order.begin() + bottom + n, order.begin() + bottom);
    for (int r = top; r < top - n; ++r) {
      Clear(r, 0, cols, blank);
    }
  }
}

void Grid::Clear(int row, int fromCol, int toCol, Pen blank) {
  fromCol = std::max(fromCol, 0);
  toCol = std::min(toCol, cols);
  if (fromCol <= 0 && toCol >= cols) {
    SetWrapped(row, false);
  }
  if (fromCol >= toCol) {
    return;
  }
  auto stored = static_cast<size_t>(order[row]);
  Cell* r = &cells[stored * cols];
  std::uint16_t& extent = extents[stored];
  // Half a wide character erased takes the other half with it.
  if (fromCol > 0 && r[fromCol].ch == kWideTail && r[fromCol - 1].width == 2) {
    r[fromCol - 1] = Cell::Blank(r[fromCol - 1].pen);
  }
  if (toCol < cols && r[toCol].ch == kWideTail) {
    r[toCol] = Cell::Blank(r[toCol].pen);
  }
  // A coloured blank is content, so it is really written and the extent grows to cover it.
  if (blank.bg != kDefaultColor) {
    const Cell erased = Cell::Blank(blank);
    std::fill(r + fromCol, r + toCol, erased);
    extent = std::max(extent, static_cast<std::uint16_t>(toCol));
    return;
  }
  // Cells from the extent on are blank already, so the fill stops there: with extent 10, clearing
  // 80 columns writes 10 cells. The max keeps the range valid when the extent lies left of
  // fromCol.
  std::fill(r + fromCol, r + std::max<int>(fromCol, std::min<int>(toCol, extent)), kBlankCell);
  // With extent 10, clearing columns 4 to 80 leaves extent 4; clearing 4 to 6 leaves 10, as cells
  // further right may be in use.
  if (toCol >= extent) {
    extent = std::min(extent, static_cast<std::uint16_t>(fromCol));
  }
}

// Cuts or pads rows without rewrapping them. Rows are copied in visible order, which is why the
// order table starts afresh afterwards.
void Grid::Resize(int newCols, int newRows) {
  std::vector<Cell> next(static_cast<size_t>(newCols) * newRows);
  std::vector<std::uint8_t> nextWrapped(static_cast<size_t>(newRows));
  std::vector<std::uint16_t> nextExtents(static_cast<size_t>(newRows));
  for (int r = 0; r < std::min(rows, newRows); ++r) {
    nextWrapped[static_cast<size_t>(r)] = Wrapped(r) ? 1 : 0;
    // Read before the copy below: the non-const Row there raises the old row's extent to the full
    // width.
    nextExtents[static_cast<size_t>(r)] = static_cast<std::uint16_t>(std::min(Extent(r), newCols));
    std::copy_n(Row(r), std::min(cols, newCols), &next[static_cast<size_t>(r) * newCols]);
    Cell& last = next[static_cast<size_t>(r) * newCols + newCols - 1];
    if (last.width == 2) {
      last = Cell{};  // its right half was cut off
    }
  }
  cells = std::move(next);
  wrapped = std::move(nextWrapped);
  extents = std::move(nextExtents);
  cols = newCols;
  rows = newRows;
  order.resize(rows);
  std::iota(order.begin(), order.end(), 0);
}

Screen::Screen(int cols, int rows, size_t historyLines)
    : primary(cols, rows), alternate(cols, rows), history(historyLines) {}

void Screen::UseAlternate(bool on) {
  if (on != alternateActive) {
    noteChange(0, 0, Rows() - 1, Cols());
  }
  // Only a real switch clears the grid and saves the cursor; asking again while the alternate
  // screen is active must not overwrite the saved one.
  if (on && !alternateActive) {
    for (int r = 0; r < alternate.Rows(); ++r) {
      alternate.Clear(r, 0, alternate.Cols(), {});
    }
    primaryCursor = cursor;
    primaryResized = false;
  }
  alternateActive = on;
}

std::optional<CursorState> Screen::TakePrimaryCursor() {
  // The flag is left alone while the alternate screen is active, and cleared by the first call
  // after it, so the cursor is handed out once.
  if (alternateActive || !std::exchange(primaryResized, false)) {
    return std::nullopt;
  }
  return primaryCursor;
}

void Screen::Scroll(int top, int bottom, int n, Pen blank) {
  Grid& g = Active();
  const bool intoHistory = n > 0 && top == 0 && !alternateActive;
  if (intoHistory) {
    // A scroll by more than the region's height still pushes each row just once.
    for (int r = 0; r < std::min(n, bottom); ++r) {
      // as_const picks the Row that leaves the extent alone; the other would raise it to the full
      // width, perhaps before Extent is read.
      history.Push(std::as_const(g).Row(r), g.Extent(r), g.Wrapped(r));
    }
  }
  if (intoHistory && bottom == g.Rows()) {
    // The rows keep their line numbers: only the new ones at the bottom are changed.
    noteChange(std::max(bottom - n, 0), 0, bottom - 1, g.Cols());
  } else {
    noteChange(top, 0, bottom - 1, g.Cols());
  }
  g.ScrollRows(top, bottom, n, blank);
}

void Screen::Move(int destRow, int destCol, int srcRow, int srcCol, int rows, int cols) {
  Grid& g = Active();
  if (std::min({destRow, destCol, srcRow, srcCol}) < 0) {
    return;
  }
  rows = std::min({rows, g.Rows() - destRow, g.Rows() - srcRow});
  cols = std::min({cols, g.Cols() - destCol, g.Cols() - srcCol});
  if (rows <= 0 || cols <= 0) {
    return;
  }
  noteChange(destRow, destCol, destRow + rows - 1, destCol + cols);
  auto copyRow = [&](int r) {
    const Cell* from = g.Row(srcRow + r) + srcCol;
    // The copy in between lets source and destination overlap within one row.
    std::vector<Cell> line(from, from + cols);
    std::copy(line.begin(), line.end(), g.Row(destRow + r) + destCol);
  };
  // Rows are taken in the order that reads each source row before it is overwritten: moving rows 0
  // to 2 down by one copies row 2 first.
  if (destRow <= srcRow) {
    for (int r = 0; r < rows; ++r) {
      copyRow(r);
    }
  } else {
    for (int r = rows - 1; r >= 0; --r) {
      copyRow(r);
    }
  }
}

void Screen::Erase(int top, int bottom, int left, int right, Pen blank) {
  Grid& g = Active();
  noteChange(top, left, bottom - 1, right);
  for (int r = std::max(top, 0); r < std::min(bottom, g.Rows()); ++r) {
    g.Clear(r, left, right, blank);
  }
}

void Screen::WatchChanges() {
  watching = true;
  changed.reset();
}

std::optional<Span> Screen::TakeChanges() {
  return std::exchange(changed, std::nullopt);
}

void Screen::noteRows(int top, int left, int bottom, int right) {
  const std::uint64_t first = history.Dropped() + history.Size();
  const Span span{{first + static_cast<std::uint64_t>(std::max(top, 0)), left},
                  {first + static_cast<std::uint64_t>(std::max(bottom, 0)), right}};
  changed =
      changed ? Span{std::min(changed->from, span.from), std::max(changed->to, span.to)} : span;
}

std::pair<int, int> Screen::Resize(int cols, int rows, int cursorRow, int cursorCol) {
  if (watching) {
    changed = Span{{0, 0}, {UINT64_MAX, 0}};  // rewrapping renumbers every line
  }
  alternate.Resize(cols, rows);
  if (!alternateActive) {
    return resizePrimary(cols, rows, cursorRow, cursorCol);
  }
  // The primary screen follows under a full-screen program, rewrapped as it would be shown, with
  // the cursor it will get back.
  auto [down, right] = resizePrimary(cols, rows, primaryCursor.row, primaryCursor.col);
  primaryCursor.row = std::clamp(primaryCursor.row + down, 0, rows - 1);
  primaryCursor.col = std::clamp(primaryCursor.col + right, 0, cols - 1);
  primaryResized = true;
  // The alternate grid is not rewrapped, so the active cursor's character has not moved.
  return {0, 0};
}

std::pair<int, int> Screen::resizePrimary(int cols, int rows, int cursorRow, int cursorCol) {
  if (cols == primary.Cols()) {
    return {resizeRows(cols, rows, cursorRow), 0};
  }
  return reflow(cols, rows, cursorRow, cursorCol);
}

int Screen::resizeRows(int cols, int rows, int cursorRow) {
  int moved = 0;
  // A shorter screen sends the lines above the cursor to the history; a taller one brings
  // them back, as far as there are any.
  int excess = cursorRow - (rows - 1);
  // With the cursor on row 23 and 20 rows to come, excess is 23 - 19 = 4: four lines go to the
  // history and the result is -4.
  for (int r = 0; r < excess; ++r) {
    history.Push(std::as_const(primary).Row(r), primary.Extent(r), primary.Wrapped(r));
  }
  if (excess > 0) {
    // Must precede the resize, which cuts rows off the bottom.
    primary.ScrollRows(0, primary.Rows(), excess, {});
    moved = -excess;
  }
  primary.Resize(cols, rows);
  if (moved == 0) {
    std::vector<Cell> line(cols);
    // `room` keeps the cursor on the screen, `free` counts blank rows at the bottom that may be
    // pushed out. Growing from 24 to 30 rows with the cursor on row 23 makes both 6.
    int room = rows - 1 - cursorRow;
    int lastUsed = rows - 1;
    while (lastUsed > cursorRow && usedLength(primary.Row(lastUsed), cols) == 0) {
      --lastUsed;
    }
    int free = rows - 1 - lastUsed;
    bool wrappedLine = false;
    // The pop is tested last, so a line leaves the history only when there is a row for it.
    while (moved < std::min(room, free) && history.PopNewest(line.data(), cols, &wrappedLine)) {
      primary.ScrollRows(0, rows, -1, {});
      std::copy(line.begin(), line.end(), primary.Row(0));
      primary.SetWrapped(0, wrappedLine);
      ++moved;
    }
  }
  return moved;
}

// `out` must have room for Cols() cells, and `line` must be below EndLine(); lines already dropped
// come out blank.
void Screen::CopyLine(std::uint64_t line, Cell* out) const {
  std::uint64_t first = history.Dropped();
  if (line < first) {
    std::fill(out, out + Cols(), kBlankCell);
    return;
  }
  std::uint64_t index = line - first;
  if (index < history.Size()) {
    history.Expand(index, out, Cols());
    return;
  }
  const Cell* row = Active().Row(static_cast<int>(index - history.Size()));
  std::copy(row, row + Cols(), out);
}

bool Screen::LineWrapped(std::uint64_t line) const {
  std::uint64_t first = history.Dropped();
  if (line < first || line >= EndLine()) {
    return false;
  }
  std::uint64_t index = line - first;
  if (index < history.Size()) {
    return history.Wrapped(index);
  }
  return Active().Wrapped(static_cast<int>(index - history.Size()));
}

void AppendCell(std::string& out, char32_t c) {
  if (!IsCluster(c)) {
    AppendUtf8(out, c);
    return;
  }
  for (char32_t part : ClusterChars(c)) {
    AppendUtf8(out, part);
  }
}

std::string RowText(const Cell* row, int fromCol, int toCol) {
  std::string out;
  for (int c = fromCol; c < toCol; ++c) {
    if (row[c].ch == kWideTail) {
      continue;
    }
    AppendCell(out, row[c].ch == 0 ? U' ' : row[c].ch);
  }
  // For a row of blanks the search gives npos, and npos + 1 wraps to 0, which erases everything.
  out.erase(out.find_last_not_of(' ') + 1);
  return out;
}

}  // namespace corvane::toolkit::terminal
