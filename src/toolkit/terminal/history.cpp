#include "toolkit/terminal/history.h"

#include <algorithm>
#include <utility>

namespace corvane::toolkit::terminal {
namespace {

// Every block but the newest holds this many records; a line's block is found by division.
constexpr size_t kBlockLines = 256;
// How far back a pen is looked for among a block's pens before it is written again: output in
// a thousand colours costs a little room, never a slow search.
constexpr size_t kPenLookBack = 64;

// A record: its length, then (bytes of runs * 2 + wrapped), then the runs of pens, then a token
// a cell: 0 for a wide character's right half, the character plus one otherwise. A run is one
// number, the cells since the last run's start times 8 plus its pen's number (7 and up: 7, and
// the rest in a number of its own), so most take a byte.
constexpr std::uint32_t kPenInRun = 7;

void putNumber(std::string& out, std::uint32_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

std::uint32_t getNumber(const std::string& in, size_t& at) {
  std::uint32_t v = 0;
  for (int shift = 0;; shift += 7) {
    const auto b = static_cast<unsigned char>(in[at++]);
    v |= static_cast<std::uint32_t>(b & 0x7F) << shift;
    if (b < 0x80) {
      return v;
    }
  }
}

struct Run {
  size_t start = SIZE_MAX;
  std::uint32_t pen = 0;
};

Run getRun(const std::string& in, size_t& at, size_t lastStart) {
  const std::uint32_t v = getNumber(in, at);
  Run run{lastStart + (v >> 3), v & kPenInRun};
  if (run.pen == kPenInRun) {
    run.pen += getNumber(in, at);
  }
  return run;
}

int usedLength(const Cell* row, int cols) {
  int used = cols;
  while (used > 0 && row[used - 1].ch == 0 && row[used - 1].pen == Pen{}) {
    --used;
  }
  return used;
}

// Unpacks a record's cells, at most `limit`; returns how many there were.
size_t unpack(const std::string& bytes, size_t at, size_t end, const std::vector<Pen>& pens,
              Cell* out, size_t limit) {
  const std::uint32_t header = getNumber(bytes, at);
  // The runs sit before the characters: a second reader walks them beside the first.
  size_t runAt = at;
  const size_t runsEnd = at + (header >> 1);
  size_t textAt = runsEnd;
  Pen pen;
  Run next = runAt < runsEnd ? getRun(bytes, runAt, 0) : Run{};
  size_t n = 0;
  for (; textAt < end; ++n) {
    const std::uint32_t token = getNumber(bytes, textAt);
    if (n == next.start) {
      pen = pens[next.pen];
      next = runAt < runsEnd ? getRun(bytes, runAt, next.start) : Run{};
    }
    if (n >= limit) {
      if (token == 0 && n > 0) {
        out[n - 1] = Cell{};  // a wide character without room for its right half
      }
      break;
    }
    Cell& cell = out[n];
    cell.pen = pen;
    if (token == 0) {
      cell.ch = kWideTail;
      cell.width = 0;
      if (n > 0) {
        out[n - 1].width = 2;
      }
    } else {
      cell.ch = token - 1;
      cell.width = 1;
    }
  }
  return n;
}

}  // namespace

std::uint32_t History::penNumber(Block& block, const Pen& pen) {
  const size_t n = block.pens.size();
  for (size_t i = n; i > n - std::min(n, kPenLookBack); --i) {
    if (block.pens[i - 1] == pen) {
      return static_cast<std::uint32_t>(i - 1);
    }
  }
  block.pens.push_back(pen);
  return static_cast<std::uint32_t>(n);
}

void History::Push(const Cell* row, int extent, bool wrapped) {
  if (capacity == 0) {
    ++dropped;
    return;
  }
  if (size == capacity) {
    dropOldest();
  }
  if (blocks.empty() || blocks.back().lines == kBlockLines) {
    startBlock();
  }
  Block& block = blocks.back();
  const auto used = static_cast<size_t>(usedLength(row, extent));
  runScratch.clear();
  textScratch.clear();
  size_t lastStart = 0;
  Pen pen;
  for (size_t c = 0; c < used; ++c) {
    const Cell& cell = row[c];
    if (!(cell.pen == pen)) {
      pen = cell.pen;
      const std::uint32_t number = penNumber(block, pen);
      const auto since = static_cast<std::uint32_t>(c - lastStart);
      putNumber(runScratch, since * 8 + std::min(number, kPenInRun));
      if (number >= kPenInRun) {
        putNumber(runScratch, number - kPenInRun);
      }
      lastStart = c;
    }
    const char32_t ch = cell.ch;
    if (ch < 0x7F) {
      textScratch.push_back(static_cast<char>(ch + 1));
    } else {
      putNumber(textScratch, ch == kWideTail ? 0 : ch + 1);
    }
  }
  const auto header = static_cast<std::uint32_t>(runScratch.size() * 2 + (wrapped ? 1 : 0));
  const size_t headerBytes = header < 0x80 ? 1 : header < 0x4000 ? 2 : 3;
  putNumber(block.bytes,
            static_cast<std::uint32_t>(headerBytes + runScratch.size() + textScratch.size()));
  putNumber(block.bytes, header);
  block.bytes += runScratch;
  block.bytes += textScratch;
  ++block.lines;
  ++size;
}

// A full block keeps an exact copy of its records; the buffer they grew in goes on to the next
// block. Blocks that grew in place would leave the heap strewn with the buffers they outgrew.
void History::startBlock() {
  std::string grown;
  if (!blocks.empty()) {
    Block& full = blocks.back();
    grown = std::exchange(full.bytes, std::string(full.bytes));
    grown.clear();
    full.pens.shrink_to_fit();
  }
  blocks.emplace_back();
  blocks.back().bytes = std::move(grown);
}

void History::dropOldest() {
  Block& front = blocks.front();
  ++front.skipped;
  --size;
  ++dropped;
  if (front.skipped == front.lines) {
    blocks.pop_front();
    cursor = {};
  }
}

History::Record History::find(size_t index) const {
  const size_t at = index + blocks.front().skipped;
  const Block& block = blocks[at / kBlockLines];
  const size_t line = at % kBlockLines;
  size_t walked = 0;
  size_t offset = 0;
  if (cursor.block == &block && cursor.line <= line) {
    walked = cursor.line;
    offset = cursor.offset;
  }
  for (; walked < line; ++walked) {
    const std::uint32_t length = getNumber(block.bytes, offset);
    offset += length;
  }
  cursor = {&block, line, offset};
  const std::uint32_t length = getNumber(block.bytes, offset);
  return {&block, offset, offset + length};
}

bool History::PopNewest(Cell* row, int cols, bool* wrapped) {
  if (size == 0) {
    return false;
  }
  Expand(size - 1, row, cols);
  *wrapped = Wrapped(size - 1);
  Block& last = blocks.back();
  last.bytes.resize(cursor.offset);
  --last.lines;
  --size;
  if (last.lines == last.skipped) {
    blocks.pop_back();
  }
  cursor = {};
  return true;
}

void History::Expand(size_t index, Cell* row, int cols) const {
  const Record r = find(index);
  std::fill(row, row + cols, Cell{});
  unpack(r.block->bytes, r.begin, r.end, r.block->pens, row, static_cast<size_t>(cols));
}

void History::AppendCells(size_t index, std::vector<Cell>& out) const {
  const Record r = find(index);
  const size_t from = out.size();
  out.resize(from + r.end - r.begin);  // a cell takes a byte at least
  const size_t n =
      unpack(r.block->bytes, r.begin, r.end, r.block->pens, out.data() + from, SIZE_MAX);
  out.resize(from + n);
}

bool History::AppendGlyphs(size_t index, std::u32string& out, std::vector<int>* cols) const {
  const Record r = find(index);
  const std::string& bytes = r.block->bytes;
  size_t at = r.begin;
  const std::uint32_t header = getNumber(bytes, at);
  const bool wrapped = (header & 1) != 0;
  at += header >> 1;
  // Blanks within the line are spaces; those after its last character are no text. A
  // character takes a byte at least: the room is made once and written through.
  const size_t base = out.size();
  out.resize(base + (r.end - at));
  char32_t* text = out.data() + base;
  size_t n = 0;
  size_t kept = 0;
  const size_t placesBefore = cols != nullptr ? cols->size() : 0;
  int end = 0;
  for (int col = 0; at < r.end; ++col) {
    const auto b = static_cast<unsigned char>(bytes[at]);
    std::uint32_t token = b;
    if (b < 0x80) {  // the common case, ASCII, a byte
      ++at;
    } else {
      token = getNumber(bytes, at);
    }
    if (token == 0) {
      end = col + 1;
      continue;  // a wide character's right half
    }
    text[n++] = token == 1 ? U' ' : static_cast<char32_t>(token - 1);
    if (token != 1) {
      kept = n;
      end = col + 1;
    }
    if (cols != nullptr) {
      cols->push_back(col);
    }
  }
  out.resize(base + kept);
  if (cols != nullptr) {
    cols->resize(placesBefore + kept);
    cols->push_back(end);
  }
  return wrapped;
}

bool History::Wrapped(size_t index) const {
  const Record r = find(index);
  return (static_cast<unsigned char>(r.block->bytes[r.begin]) & 1) != 0;
}

void History::Clear() {
  dropped += size;
  size = 0;
  blocks.clear();
  cursor = {};
}

}  // namespace corvane::toolkit::terminal
