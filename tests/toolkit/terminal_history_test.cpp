#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/terminal/cluster.h"
#include "toolkit/terminal/engine.h"
#include "toolkit/terminal/lines.h"
#include "toolkit/utf8.h"

namespace corvane::toolkit::terminal {
namespace {

std::string describe(const Cell* row, size_t n) {
  std::string out;
  for (size_t c = 0; c < n; ++c) {
    const Cell& cell = row[c];
    out += std::to_string(cell.ch) + "/" + std::to_string(cell.pen.fg) + "/" +
           std::to_string(cell.pen.bg) + "/" + std::to_string(cell.pen.attrs) + "/" +
           std::to_string(cell.pen.link) + "/" + std::to_string(cell.width) + " ";
  }
  return out;
}

std::string lineText(const Screen& s, std::uint64_t line) {
  std::vector<Cell> row(static_cast<size_t>(s.Cols()));
  s.CopyLine(line, row.data());
  return RowText(row.data(), 0, s.Cols());
}

TEST(TerminalHistory, KeepsAsManyLinesAsItsCapacity) {
  struct Case {
    size_t capacity;
    int written;
    std::uint64_t oldest;  // the number on the oldest line kept; 0 for none
  };
  // Three rows: the last two lines written and the cursor's empty row stay on the screen.
  const Case cases[] = {
      {0, 10, 0},       {1, 10, 8},       {255, 1000, 744},       {256, 1000, 743},
      {257, 1000, 742}, {10000, 9000, 1}, {10000, 100000, 89999}, {1000000, 1000005, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.capacity) + " lines, " + std::to_string(c.written) + " written");
    Engine e(20, 3, c.capacity);
    std::string out;
    for (int i = 1; i <= c.written; ++i) {
      out += std::to_string(i) + "\r\n";
      if (out.size() > 60000 || i == c.written) {
        e.Feed(out);
        out.clear();
      }
    }
    const Screen& s = e.View();
    EXPECT_EQ(s.Lines().Size(), c.oldest == 0 ? 0 : c.written - 2 - (c.oldest - 1));
    EXPECT_EQ(lineText(s, s.FirstLine()),
              c.oldest == 0 ? std::to_string(c.written - 1) : std::to_string(c.oldest));
    EXPECT_EQ(s.FirstLine(), c.oldest == 0 ? c.written - 2 : c.oldest - 1)
        << "line numbers count the lines dropped";
    EXPECT_EQ(lineText(s, s.EndLine() - 3), std::to_string(c.written - 1));
  }
}

// Rows of every kind go into a small history and come back cell for cell, also once they are
// spread over several blocks, the oldest dropped, read in any order and taken back newest first.
TEST(TerminalHistory, LinesComeBackCellForCell) {
  constexpr int kCols = 12;
  const char32_t cluster = InternCluster(U"e\u0301");
  std::vector<std::vector<Cell>> rows;
  std::vector<bool> wrapped;
  for (int i = 0; i < 900; ++i) {
    std::vector<Cell> row(kCols);
    Pen pen;
    pen.fg = i % 3 == 0 ? RgbColor(static_cast<std::uint8_t>(i), 2, 3) : IndexedColor(i % 256);
    pen.attrs = static_cast<std::uint8_t>(i % 32);
    pen.link = static_cast<std::uint16_t>(i % 5 == 0 ? i : 0);
    for (int c = 0; c < 1 + i % kCols; ++c) {
      row[c].ch = static_cast<char32_t>('a' + (i + c) % 26);
      row[c].pen = c % 4 == 0 ? Pen{} : pen;
    }
    switch (i % 6) {
      case 0:  // a wide character, and its right half
        row[2] = {U'中', pen, 2};
        row[3] = {kWideTail, pen, 0};
        break;
      case 1:
        row[1].ch = cluster;
        break;
      case 2:  // a blank with a colour, inside and at the end
        row[0] = Cell::Blank({.bg = IndexedColor(4)});
        row[kCols - 1] = Cell::Blank({.bg = RgbColor(9, 9, 9)});
        break;
      case 3:
        row[kCols - 1].ch = 0x10FFFF;
        break;
      case 4:
        row.assign(kCols, Cell{});
        break;
      default:
        row[0].ch = 0xFF;  // one byte a character in Latin-1, not in the history's own code
        break;
    }
    rows.push_back(row);
    wrapped.push_back(i % 7 == 0);
  }
  History h(700, 5);
  for (size_t i = 0; i < rows.size(); ++i) {
    h.Push(rows[i].data(), kCols, wrapped[i]);
  }
  ASSERT_EQ(h.Size(), 700u);
  ASSERT_EQ(h.Dropped(), 5u + 200u);
  auto check = [&](size_t index) {
    const size_t i = index + 200;
    std::vector<Cell> back(kCols);
    h.Expand(index, back.data(), kCols);
    EXPECT_EQ(describe(back.data(), kCols), describe(rows[i].data(), kCols)) << "line " << i;
    EXPECT_EQ(h.Wrapped(index), wrapped[i]) << "line " << i;
  };
  for (size_t index = 0; index < h.Size(); ++index) {
    check(index);
  }
  for (size_t index : {699u, 0u, 255u, 256u, 57u, 511u, 512u, 300u}) {
    check(index);
  }
  std::vector<Cell> all;
  h.AppendCells(699, all);
  EXPECT_EQ(describe(all.data(), all.size()), describe(rows[899].data(), all.size()));
  for (size_t i = rows.size(); i-- > 600;) {
    std::vector<Cell> back(kCols);
    bool backWrapped = false;
    ASSERT_TRUE(h.PopNewest(back.data(), kCols, &backWrapped));
    EXPECT_EQ(describe(back.data(), kCols), describe(rows[i].data(), kCols)) << "line " << i;
    EXPECT_EQ(backWrapped, wrapped[i]);
  }
  h.Push(rows[0].data(), kCols, true);
  check(0);
  std::vector<Cell> newest(kCols);
  h.Expand(h.Size() - 1, newest.data(), kCols);
  EXPECT_EQ(describe(newest.data(), kCols), describe(rows[0].data(), kCols));
  h.Clear();
  EXPECT_EQ(h.Size(), 0u);
  EXPECT_EQ(h.Dropped(), 5u + 200u + 401u);
}

// However much output in however many colours, a full history holds no more than its lines:
// packing one more line and dropping the oldest leaves the room it takes where it was.
TEST(TerminalHistory, ManyColoursAndWideLinesStayWithinTheCapacity) {
  Engine e(200, 2, 300);
  auto line = [](int i) {
    std::string out;
    for (int c = 0; c < 66; ++c) {
      out += "\x1b[38;2;" + std::to_string(i % 256) + ";" + std::to_string(c) + ";7m中";
    }
    return out + "\r\n";
  };
  for (int i = 0; i < 3000; ++i) {
    e.Feed(line(i));
  }
  const Screen& s = e.View();
  EXPECT_EQ(s.Lines().Size(), 300u);
  std::vector<Cell> row(200);
  s.CopyLine(s.FirstLine(), row.data());
  EXPECT_EQ(row[0].ch, U'中');
  EXPECT_EQ(row[0].width, 2);
  EXPECT_EQ(row[131].pen.fg, RgbColor(2699 % 256, 65, 7));
}

// Lines over several blocks rewrap to a narrower screen and back to what they were, cell for
// cell, with their colours, wide characters and links; searching and selecting read them where
// they are.
TEST(TerminalHistory, ReflowSearchAndSelectionOverAPackedHistory) {
  Engine e(16, 4, 5000);
  std::string out;
  for (int i = 0; i < 700; ++i) {
    out += "row " + std::to_string(i) + " \x1b[31m红色\x1b[0m \x1b]8;;http://x/" +
           std::to_string(i) + "\x1b\\link\x1b]8;;\x1b\\ end" + (i % 3 == 0 ? " and more" : "") +
           "\r\n";
  }
  e.Feed(out);
  e.Feed("last needle");
  const Screen& s = e.View();
  auto cells = [&] {
    std::string all;
    std::vector<Cell> row(static_cast<size_t>(s.Cols()));
    for (std::uint64_t line = s.FirstLine(); line < s.EndLine(); ++line) {
      s.CopyLine(line, row.data());
      all += (s.LineWrapped(line) ? "~" : "|") + describe(row.data(), row.size()) + "\n";
    }
    return all;
  };
  const std::string before = cells();
  const std::string text = TextBetween(s, {s.FirstLine(), 0}, {s.EndLine() - 1, s.Cols()});
  ASSERT_GT(s.Lines().Size(), 600u);

  e.Resize(9, 4);
  EXPECT_EQ(TextBetween(s, {s.FirstLine(), 0}, {s.EndLine() - 1, s.Cols()}), text);
  EXPECT_EQ(s.cursor.row, 3);
  std::vector<Span> found = FindAll(s, U"row 1 红色", false);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(TextBetween(s, found[0].from, found[0].to), "row 1 红色");
  EXPECT_EQ(WordAt(s, {found[0].from.line, 1}), (Span{found[0].from, {found[0].from.line, 3}}));
  EXPECT_EQ(FindAll(s, U"ROW 699 红色", false).size(), 1u);
  // Wide characters cut by the margin, words wrapped across rows, matches ending a line.
  for (std::u32string_view word : {U"红色", U"色 link e", U"end and more", U"more"}) {
    const std::vector<Span> all = FindAll(s, word, false);
    EXPECT_GE(all.size(), 233u);
    for (const Span& m : all) {
      ASSERT_EQ(DecodeUtf8(TextBetween(s, m.from, m.to)), word) << m.from.line;
    }
  }
  EXPECT_TRUE(FindAll(s, U"ROW 699", true).empty());
  EXPECT_EQ(FindAll(s, U"needle", false).size(), 1u);

  e.Resize(16, 4);
  EXPECT_EQ(cells(), before);
}

}  // namespace
}  // namespace corvane::toolkit::terminal
