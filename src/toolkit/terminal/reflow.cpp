#include <algorithm>
#include <optional>
#include <vector>

#include "toolkit/terminal/screen.h"

namespace corvane::toolkit::terminal {
namespace {

// Lines as the program wrote them: rows that wrapped joined into one run of cells.
struct Logical {
  std::vector<std::vector<Cell>> lines;
  std::vector<Cell> open;  // the line being gathered
  size_t cursorLine = 0;
  size_t cursorOffset = 0;

  // A wrapped row's blank end is no text: the cell a wide character did not fit in.
  void add(const Cell* row, int used, bool wrapped) {
    open.insert(open.end(), row, row + used);
    if (wrapped) {
      return;
    }
    lines.push_back(std::move(open));
    open.clear();
  }
};

int usedCells(const Cell* row, int cols) {
  while (cols > 0 && row[cols - 1].ch == 0 && row[cols - 1].pen == Pen{}) {
    --cols;
  }
  return cols;
}

// The logical lines cut to a new width; the cursor keeps its character.
struct Rewrapped {
  int cols = 0;
  std::vector<std::vector<Cell>> cells;
  std::vector<bool> wrapped;
  int cursorRow = 0;
  int cursorCol = 0;

  void start() {
    cells.emplace_back(static_cast<size_t>(cols));
    wrapped.push_back(false);
  }

  void wrap(const std::vector<Cell>& line, std::optional<size_t> cursor) {
    start();
    int col = 0;
    const size_t end = cursor ? std::max(line.size(), *cursor + 1) : line.size();
    bool placed = false;
    for (size_t i = 0; i < end; ++i) {
      const Cell cell = i < line.size() ? line[i] : Cell{};
      if (cell.ch == kWideTail) {
        if (cursor && !placed && i >= *cursor) {  // the cursor on a wide character's right half
          cursorRow = static_cast<int>(cells.size()) - 1;
          cursorCol = std::max(col - 1, 0);
          placed = true;
        }
        continue;  // made again beside its head
      }
      const int width = std::min<int>(cell.width == 2 ? 2 : 1, cols);
      if (col + width > cols) {
        wrapped.back() = true;
        start();
        col = 0;
      }
      if (cursor && !placed && i >= *cursor) {
        cursorRow = static_cast<int>(cells.size()) - 1;
        cursorCol = col;
        placed = true;
      }
      std::vector<Cell>& row = cells.back();
      row[static_cast<size_t>(col)] = cell;
      row[static_cast<size_t>(col)].width = static_cast<std::uint8_t>(width);
      if (width == 2) {
        row[static_cast<size_t>(col) + 1] = {kWideTail, cell.pen, 0};
      }
      col += width;
    }
  }
};

}  // namespace

// Lines wholly in the history are rewrapped one at a time straight into a new history, so a
// long history never stands in memory as cells; only the last line reaching into the screen and
// the screen's own are gathered, as the cursor's place depends on them.
std::pair<int, int> Screen::reflow(int cols, int rows, int cursorRow, int cursorCol) {
  const int oldCols = primary.Cols();
  History next(history.Capacity(), history.Dropped() + history.Size());
  size_t open = history.Size();
  while (open > 0 && history.Wrapped(open - 1)) {
    --open;
  }
  Rewrapped out;
  out.cols = cols;
  Logical logical;
  std::vector<Cell> line;
  for (size_t i = 0; i < history.Size(); ++i) {
    line.clear();
    history.AppendCells(i, line);
    logical.add(line.data(), usedCells(line.data(), static_cast<int>(line.size())),
                history.Wrapped(i));
    if (i < open && !logical.lines.empty()) {
      out.wrap(logical.lines.back(), std::nullopt);
      for (size_t r = 0; r < out.cells.size(); ++r) {
        next.Push(out.cells[r].data(), cols, out.wrapped[r]);
      }
      out.cells.clear();
      out.wrapped.clear();
      logical.lines.clear();
    }
  }
  int lastRow = cursorRow;
  for (int r = cursorRow + 1; r < primary.Rows(); ++r) {
    if (usedCells(primary.Row(r), oldCols) > 0) {
      lastRow = r;
    }
  }
  for (int r = 0; r <= lastRow; ++r) {
    if (r == cursorRow) {
      logical.cursorLine = logical.lines.size();
      logical.cursorOffset = logical.open.size() + static_cast<size_t>(cursorCol);
    }
    const bool wrapped = primary.Wrapped(r) && r < lastRow;
    logical.add(primary.Row(r), usedCells(primary.Row(r), oldCols), wrapped);
  }
  for (size_t i = 0; i < logical.lines.size(); ++i) {
    out.wrap(logical.lines[i],
             i == logical.cursorLine ? std::optional<size_t>(logical.cursorOffset) : std::nullopt);
  }

  // The screen is filled from the bottom; when its own lines do not fill it, the newest
  // history lines come back onto it.
  const int total = static_cast<int>(out.cells.size());
  int top = std::min(std::max(-static_cast<int>(next.Size()), total - rows), out.cursorRow);
  std::vector<Cell> back(static_cast<size_t>(cols));
  for (bool wrapped = false; top < 0 && next.PopNewest(back.data(), cols, &wrapped); ++top) {
    out.cells.insert(out.cells.begin(), back);
    out.wrapped.insert(out.wrapped.begin(), wrapped);
    ++out.cursorRow;
  }
  for (int r = 0; r < top; ++r) {
    next.Push(out.cells[static_cast<size_t>(r)].data(), cols, out.wrapped[static_cast<size_t>(r)]);
  }
  history = std::move(next);
  primary = Grid(cols, rows);
  const int kept = static_cast<int>(out.cells.size());
  for (int r = top; r < std::min(kept, top + rows); ++r) {
    std::copy(out.cells[static_cast<size_t>(r)].begin(), out.cells[static_cast<size_t>(r)].end(),
              primary.Row(r - top));
    primary.SetWrapped(r - top, out.wrapped[static_cast<size_t>(r)]);
  }
  return {out.cursorRow - top - cursorRow, out.cursorCol - cursorCol};
}

}  // namespace corvane::toolkit::terminal
