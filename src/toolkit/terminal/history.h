#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "toolkit/terminal/cell.h"

namespace corvane::toolkit::terminal {

// The lines that scrolled off the top, oldest first, up to a capacity.
//
// A terminal may keep a million of them, so a line is never a row of cells here: each is a
// record packed into a block shared with its neighbours, of the characters it uses (a byte for
// ASCII, as in UTF-8), the runs of pens over them (a pen is written once per block and named by
// a small number after), and whether the right margin wrapped it. Lines are unpacked into cells
// only when they are read.
class History {
 public:
  // `dropped`: the number the first line pushed gets.
  explicit History(size_t capacity, std::uint64_t dropped = 0)
      : capacity(capacity), dropped(dropped) {}
  // A row of the grid whose cells from `extent` on are blank.
  void Push(const Cell* row, int extent, bool wrapped);
  // The newest line, taken back (a taller screen shows it again); false when there is none.
  bool PopNewest(Cell* row, int cols, bool* wrapped);
  // A line as a row of `cols` cells; a wide character cut by the right edge is left out.
  void Expand(size_t index, Cell* row, int cols) const;
  // All of a line's cells, however wide it was written.
  void AppendCells(size_t index, std::vector<Cell>& out) const;
  // A line's text as searching reads it, without the pens: a character a glyph (a wide
  // character's right half left out, a blank as a space, a cluster as its code), its trailing
  // blanks dropped. With `cols`, each glyph's column goes there, and after them the column past
  // the last. Returns whether the line is wrapped.
  bool AppendGlyphs(size_t index, std::u32string& out, std::vector<int>* cols = nullptr) const;
  bool Wrapped(size_t index) const;
  size_t Size() const { return size; }
  size_t Capacity() const { return capacity; }
  // Lines dropped from the front so far: absolute line numbers stay stable.
  std::uint64_t Dropped() const { return dropped; }
  void Clear();

 private:
  struct Block {
    std::string bytes;      // the records, one after another
    std::vector<Pen> pens;  // the pens the records' runs name
    size_t lines = 0;       // records in bytes
    size_t skipped = 0;     // records at the front already dropped
  };
  // Where one record is: its block, and its bytes after the length.
  struct Record {
    const Block* block = nullptr;
    size_t begin = 0;
    size_t end = 0;
  };

  Record find(size_t index) const;
  void startBlock();
  void dropOldest();
  std::uint32_t penNumber(Block& block, const Pen& pen);

  std::deque<Block> blocks;
  std::string runScratch;  // a line's runs and characters while it is packed
  std::string textScratch;
  size_t capacity;
  size_t size = 0;
  std::uint64_t dropped = 0;
  // The last record found, where its length starts: reading lines in order walks each block
  // once.
  struct Cursor {
    const Block* block = nullptr;
    size_t line = 0;
    size_t offset = 0;
  };
  mutable Cursor cursor;
};

}  // namespace corvane::toolkit::terminal
