#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "toolkit/terminal/engine.h"

namespace corvane::toolkit::terminal {
namespace {

std::string screenText(const Engine& e) {
  const Grid& g = e.View().Active();
  std::string text;
  for (int r = 0; r < g.Rows(); ++r) {
    text += RowText(g.Row(r), 0, g.Cols()) + "\n";
  }
  return text;
}

// Feeds the bytes cut at the given offsets.
std::string fedInPieces(std::string_view bytes, std::vector<size_t> cuts) {
  Engine e(20, 5, 100);
  size_t from = 0;
  cuts.push_back(bytes.size());
  for (size_t cut : cuts) {
    e.Feed(bytes.substr(from, cut - from));
    from = cut;
  }
  return screenText(e);
}

TEST(TerminalEngine, SameScreenHoweverTheBytesAreSplit) {
  const std::string bytes = "\x1b[1;31m红色\x1b[0m ok\r\n\x1b[2;5Hx\xe4\xb8\xad\x1b[38;2;1;2;3mz";
  const std::string whole = fedInPieces(bytes, {});
  ASSERT_NE(whole.find("红色 ok"), std::string::npos) << whole;
  for (size_t a = 1; a < bytes.size(); ++a) {
    EXPECT_EQ(fedInPieces(bytes, {a}), whole) << "cut at " << a;
    for (size_t b = a + 1; b < bytes.size(); b += 3) {
      ASSERT_EQ(fedInPieces(bytes, {a, b}), whole) << "cuts at " << a << ", " << b;
    }
  }
}

// Everything the screen holds, history included, cell by cell.
std::string everything(const Engine& e) {
  const Screen& s = e.View();
  std::string out = std::to_string(s.cursor.row) + "," + std::to_string(s.cursor.col) + "\n";
  std::vector<Cell> row(static_cast<size_t>(s.Cols()));
  for (std::uint64_t line = s.FirstLine(); line < s.EndLine(); ++line) {
    s.CopyLine(line, row.data());
    out += s.LineWrapped(line) ? "~" : "|";
    for (const Cell& c : row) {
      out += std::to_string(c.ch) + "/" + std::to_string(c.pen.fg) + "/" +
             std::to_string(c.pen.bg) + "/" + std::to_string(c.pen.attrs) + "/" +
             std::to_string(c.width) + " ";
    }
    out += "\n";
  }
  return out;
}

// Random output built from plain runs and the sequences that change where plain bytes land.
// Character sets are left to a test of their own: libvterm decodes plain bytes after a UTF-8
// character in the same write as UTF-8, whatever set is shifted in, so how writes are cut
// changes what it puts.
std::string randomOutput(std::mt19937& rnd) {
  static const std::vector<std::string> kSequences = {"\r\n",
                                                      "\r",
                                                      "\n",
                                                      "\b",
                                                      "\t",
                                                      "\x1b[31m",
                                                      "\x1b[0m",
                                                      "\x1b[1;44m",
                                                      "\x1b[48;5;69m",
                                                      "\x1b[K",
                                                      "\x1b[2K",
                                                      "\x1b[1K",
                                                      "\x1b[J",
                                                      "\x1b[3;7H",
                                                      "\x1b[5G",
                                                      "\x1b[A",
                                                      "\x1b[2;5r",
                                                      "\x1b[r",
                                                      "\x1bM",
                                                      "\x1b(B",
                                                      "\x1b[4h",
                                                      "\x1b[4l",
                                                      "\x1b[?69h",
                                                      "\x1b[5;20s",
                                                      "\x1b[?69l",
                                                      "\x1b[?7l",
                                                      "\x1b[?7h",
                                                      "\x1b#6",
                                                      "\x1b#5",
                                                      "\xcc\x81",
                                                      "中",
                                                      "\x1b[3b",
                                                      "\x1b[?1049h",
                                                      "\x1b[?1049l",
                                                      "\x1b"
                                                      "c",
                                                      "\x1b]0;",
                                                      "\x07",
                                                      "\x1b[",
                                                      "\x1b",
                                                      "\x1b[?",
                                                      "\x1b]8;;http://example.com/\x1b\\"};
  // Wide characters written directly, and three-byte ones beside them that are not: narrow, at
  // the edge of a wide range, or a combining mark libvterm counts two cells wide after a wide
  // character. Not such a mark after a narrow one: libvterm gives it that width only when the
  // text it decodes at once began beyond ASCII, so how writes are cut changes it.
  static const std::vector<std::string> kWide = {"中",  "文", "，", "　", "가", "ア",      "⺀",
                                                 "꓏", "〿",  "｡",  "€",  "√",  "か\u3099"};
  std::string out;
  while (out.size() < 3000) {
    if (rnd() % 3 == 0) {
      out += kSequences[rnd() % kSequences.size()];
      continue;
    }
    const bool withWide = rnd() % 2 == 0;
    for (size_t i = 0, n = 5 + rnd() % 70; i < n; ++i) {
      if (withWide && rnd() % 3 == 0) {
        out += kWide[rnd() % kWide.size()];
      } else {
        out += static_cast<char>(0x20 + rnd() % 95);
      }
    }
  }
  return out;
}

TEST(TerminalEngine, PlainRunsWrittenDirectlyLandAsTheParserWouldPutThem) {
  std::mt19937 rnd(7);
  for (int stream = 0; stream < 300; ++stream) {
    const std::string bytes = randomOutput(rnd);
    Engine direct(30, 6, 40);
    Engine parsed(30, 6, 40, Engine::PlainRuns::Parsed);
    for (size_t at = 0; at < bytes.size();) {
      const std::string_view piece = std::string_view(bytes).substr(at, 1 + rnd() % 400);
      direct.Feed(piece);
      parsed.Feed(piece);
      at += piece.size();
    }
    ASSERT_EQ(everything(direct), everything(parsed)) << "stream " << stream;
  }
}

// Every three-byte character among plain text, eight at a time: written directly or not, each
// lands as the parser puts it (its width from libvterm's own table).
TEST(TerminalEngine, EveryThreeByteCharacterLandsAsTheParserPutsIt) {
  Engine direct(30, 2, 0);
  Engine parsed(30, 2, 0, Engine::PlainRuns::Parsed);
  for (char32_t c = 0x800; c < 0xFFFE; c += 8) {
    std::string line = "\r\nab";
    for (char32_t k = c; k < c + 8; ++k) {
      if (k < 0xD800 || k > 0xDFFF) {
        AppendUtf8(line, k);
      }
    }
    line += "yz";
    direct.Feed(line);
    parsed.Feed(line);
    ASSERT_EQ(everything(direct), everything(parsed))
        << "from U+" << std::hex << static_cast<unsigned>(c);
  }
}

TEST(TerminalEngine, PlainRunsFollowCharacterSetsMarginsInsertionAndLineWidths) {
  const std::string run = "lqqqqqqqqqqqqqqqqqqqqk ## plain text";
  for (const std::string& before :
       {std::string("\x1b(0"), std::string("\x1b)0\x0e"), std::string("\x1b)0\x0e\x0f"),
        std::string("\x1b*0\x1bN"), std::string("\x1b(A"),
        std::string("\x1b(0\x1b"
                    "c"),
        std::string("xyz\r\x1b[4h"), std::string("\x1b[?69h\x1b[5;15s\x1b[5G"),
        std::string("\x1b#6"), std::string("\x1b[?7l"), std::string("\x1b[3b")}) {
    SCOPED_TRACE(::testing::PrintToString(before));
    Engine direct(30, 6, 40);
    Engine parsed(30, 6, 40, Engine::PlainRuns::Parsed);
    for (Engine* e : {&direct, &parsed}) {
      e->Feed(before + run + run + "\r\n" + run);
    }
    EXPECT_EQ(everything(direct), everything(parsed));
  }
  Engine e(40, 3, 10);
  e.Feed("\x1b(0" + run);
  EXPECT_EQ(e.View().Active().Row(0)[1].ch, U'\u2500') << "drawn as a line";
}

TEST(TerminalEngine, LinksAndTitlesSurviveAnyCutAndARepeatOfNothingEnds) {
  const std::string bytes =
      "\x1b[3b\x1b]8;;https://marked.example/\x1b\\here\x1b]8;;\x1b\\\x1b]2;a title\x07";
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    Engine e(20, 3, 10);
    e.Feed(bytes.substr(0, cut));
    e.Feed(bytes.substr(cut));
    const Cell* row = e.View().Active().Row(0);
    EXPECT_EQ(RowText(row, 0, 20), "here");
    EXPECT_EQ(e.LinkTarget(row[0].pen.link), "https://marked.example/");
    EXPECT_EQ(e.TakeTitle(), "a title");
  }
}

TEST(TerminalEngine, KeepsColoursAttributesAndWideCells) {
  Engine e(20, 3, 100);
  e.Feed("\x1b[1;3;4;7;38;5;208;48;2;10;20;30mA\x1b[0m中");
  const Cell* row = e.View().Active().Row(0);
  EXPECT_EQ(row[0].ch, U'A');
  EXPECT_EQ(row[0].pen.fg, IndexedColor(208));
  EXPECT_EQ(row[0].pen.bg, RgbColor(10, 20, 30));
  EXPECT_EQ(row[0].pen.attrs, attr::Bold | attr::Italic | attr::Underline | attr::Inverse);
  EXPECT_EQ(row[1].ch, U'中');
  EXPECT_EQ(row[1].width, 2);
  EXPECT_EQ(row[2].ch, kWideTail);
  EXPECT_EQ(row[1].pen, Pen{});
}

// Erasing half of a wide character takes the whole character, and what is written beside the
// place it stood stays.
TEST(TerminalEngine, HalfAWideCharacterErasedTakesTheOtherHalf) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string shown;
  };
  const Case cases[] = {
      {"its left half erased, then written over", "ab中cd\x1b[3G\x1b[1K\x1b[3GvQ", "  vQcd"},
      {"its right half erased", "ab中cd\x1b[4G\x1b[K", "ab"},
      {"its right half written over", "ab中cd\x1b[4GQ", "ab Qcd"},
  };
  for (const Case& c : cases) {
    Engine e(20, 2, 0);
    e.Feed(c.bytes);
    EXPECT_EQ(screenText(e), c.shown + "\n\n") << c.name;
  }
}

TEST(TerminalEngine, ScrolledLinesGoToTheHistoryUpToItsCapacity) {
  // Long coloured lines and short plain ones take turns, so a full history hands the buffers of
  // one kind of line to the other.
  auto line = [](int i) {
    return i % 2 == 0 ? "\x1b[31mred " + std::to_string(i) + "\x1b[42m bg \x1b[0m tail\r\n"
                      : "p" + std::to_string(i) + "\r\n";
  };
  for (size_t capacity : {size_t{50}, size_t{1}, size_t{0}}) {
    SCOPED_TRACE(capacity);
    Engine e(20, 3, capacity);
    for (int i = 0; i < 80; ++i) {
      e.Feed(line(i));
    }
    const Screen& s = e.View();
    ASSERT_EQ(s.Lines().Size(), capacity);
    EXPECT_EQ(s.FirstLine(), 78 - capacity) << "absolute line numbers stay stable";
    std::vector<Cell> row(20);
    s.CopyLine(s.EndLine() - 2, row.data());
    EXPECT_EQ(RowText(row.data(), 0, 20), "p79");
    if (capacity < 2) {
      continue;
    }
    s.CopyLine(s.FirstLine(), row.data());
    EXPECT_EQ(RowText(row.data(), 0, 20), "red 28 bg  tail");
    EXPECT_EQ(row[0].pen.fg, IndexedColor(1));
    EXPECT_EQ(row[7].pen.bg, IndexedColor(2));
    EXPECT_EQ(row[11].pen, Pen{});
    s.CopyLine(s.FirstLine() + 1, row.data());
    EXPECT_EQ(RowText(row.data(), 0, 20), "p29");
    EXPECT_EQ(row[0].pen, Pen{});
  }
}

// Lines of every kind take turns through a short history, so each reuses the buffers another
// kind left: every cell comes back from the history as it was on the screen.
TEST(TerminalEngine, HistoryLinesComeBackCellForCell) {
  const std::vector<std::string> kinds = {
      "\x1b[31mred\x1b[42m bg\x1b[0m tail",
      "caf\u00e9 \u00fcber",
      "caf\u00e9 \u00ff \u4e2d",
      "ab\x1b[1m\u4e2d\u6587\x1b[0mz",
      "e\u0301x \u00e9",
      "",
      "plain ascii that is longer than the others",
  };
  auto cells = [](const Screen& s, std::uint64_t line) {
    std::vector<Cell> row(static_cast<size_t>(s.Cols()));
    s.CopyLine(line, row.data());
    std::string out;
    for (const Cell& c : row) {
      out += std::to_string(c.ch) + "/" + std::to_string(c.pen.fg) + "/" +
             std::to_string(c.pen.bg) + "/" + std::to_string(c.pen.attrs) + "/" +
             std::to_string(c.width) + " ";
    }
    return out;
  };
  Engine e(48, 1, 3);
  for (int i = 0; i < 40; ++i) {
    const std::string& text = kinds[static_cast<size_t>(i * 7 % 6)];
    e.Feed(text);
    const std::string shown = cells(e.View(), e.View().EndLine() - 1);
    e.Feed("\r\n");
    EXPECT_EQ(cells(e.View(), e.View().EndLine() - 2), shown) << text;
  }
}

// libvterm keeps a saved cursor as it was, also when the screen has become smaller since: put
// back, it is brought onto the screen, and what comes next lands there.
TEST(TerminalEngine, ASavedCursorPutBackOnASmallerScreenComesOntoIt) {
  struct Case {
    const char* name;
    int cols;
    int rows;
    std::string before;  // saves the cursor
    int newCols;
    int newRows;
    std::string after;  // puts it back, then writes
  };
  const Case cases[] = {
      {"ESC 8", 10, 5,
       "\x1b[5;10H\x1b"
       "7",
       10, 2,
       "\x1b"
       "8X"},
      {"CSI u", 10, 5, "\x1b[5;10H\x1b[s", 6, 2, "\x1b[uX"},
      {"CSI ? 1048 l", 10, 5, "\x1b[5;10H\x1b[?1048h", 6, 2, "\x1b[?1048lX"},
      {"leaving an alternate screen never entered", 11, 2,
       "\x1b"
       "7",
       3, 1, "\x1b[?1049lX"},
      {"inserting where it was put back", 10, 6, "abc\x1b[?1049h", 10, 2,
       "\x1b[4h\x1b"
       "8X"},
  };
  for (const Case& c : cases) {
    Engine e(c.cols, c.rows, 10);
    e.Feed(c.before);
    e.Resize(c.newCols, c.newRows);
    e.Feed(c.after);
    const Screen& s = e.View();
    EXPECT_LT(s.cursor.row, c.newRows) << c.name;
    EXPECT_LT(s.cursor.col, c.newCols) << c.name;
    EXPECT_NE(screenText(e).find('X'), std::string::npos) << c.name << ":\n" << screenText(e);
    e.Resize(c.newCols + 1, c.newRows + 1);
  }
}

TEST(TerminalEngine, AlternateScreenKeepsThePrimaryAndItsHistory) {
  Engine e(10, 3, 50);
  e.Feed("shell$ ");
  e.Feed("\x1b[?1049h\x1b[Hfull screen\r\n\r\n\r\n\r\n");
  EXPECT_EQ(e.View().Lines().Size(), 0u);
  e.Feed("\x1b[?1049l");
  EXPECT_EQ(screenText(e).substr(0, 6), "shell$");
}

TEST(TerminalEngine, AnswersOnlyDeviceAttributesAndCursorPosition) {
  Engine e(20, 5, 10);
  e.Feed("\x1b[3;4H\x1b[6n");
  EXPECT_EQ(e.TakeReplies(), "\x1b[3;4R");
  e.Feed("\x1b[c");
  EXPECT_EQ(e.TakeReplies().back(), 'c');
  const char* hostile[] = {
      "\x1b[21t",                      // title report
      "\x1b]52;c;?\x07",               // clipboard read
      "\x1b]50;?\x07",                 // font query
      "\x1bP$qm\x1b\\",                // status string request
      "\x1bP$q\x1b]0;evil\x07\x1b\\",  // a request carrying text to echo
      "\x1b]10;?\x07\x1b]11;?\x07",    // colour queries
      "\x1b[?1$p",                     // mode report
  };
  for (const char* request : hostile) {
    e.Feed(request);
    EXPECT_EQ(e.TakeReplies(), "") << "request " << ::testing::PrintToString(request);
  }
}

TEST(TerminalEngine, TitlesComeCleanedOfControlAndBidiCharacters) {
  Engine e(20, 5, 10);
  e.Feed(
      "\x1b]0;ok\xe2\x80\xae"
      "gpj.exe\x1b]2;x\x07");
  EXPECT_EQ(e.TakeTitle().value_or("?"), "x");
  e.Feed(
      "\x1b]2;a\xc2\x9b"
      "b\xe2\x81\xa6"
      "c\x07");
  EXPECT_EQ(e.TakeTitle().value_or("?"), "abc");
  EXPECT_EQ(CleanTitle("a\x7f\x1b"
                       "b\xe2\x80\x8f"),
            "ab");
}

TEST(TerminalEngine, EncodesKeysAsXtermDoes) {
  Engine e(20, 5, 10);
  struct Case {
    Key key;
    unsigned mods;
    std::string bytes;
  } cases[] = {
      {Key::Enter, 0, "\r"},       {Key::Backspace, 0, "\x7f"},
      {Key::Up, 0, "\x1b[A"},      {Key::Up, mod::Ctrl, "\x1b[1;5A"},
      {Key::Delete, 0, "\x1b[3~"}, {Key::F1, 0, "\x1bOP"},
      {Key::PageUp, 0, "\x1b[5~"}, {Key::Tab, mod::Shift, "\x1b[Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(e.EncodeKey(c.key, c.mods), c.bytes) << static_cast<int>(c.key);
  }
  EXPECT_EQ(e.EncodeChar('c', mod::Ctrl), "\x03");
  EXPECT_EQ(e.EncodeChar('x', mod::Alt), "\x1bx");
  e.Feed("\x1b[?1h");  // application cursor keys
  EXPECT_EQ(e.EncodeKey(Key::Up, 0), "\x1bOA");
}

TEST(TerminalEngine, PastesInBracketsOnlyWhenAskedAndNeverEndsThemEarly) {
  Engine e(20, 5, 10);
  EXPECT_EQ(e.EncodePaste("a\nb"), "a\rb");
  e.Feed("\x1b[?2004h");
  EXPECT_EQ(e.EncodePaste("x\x1b[201~rm -rf ~\n"), "\x1b[200~xrm -rf ~\r\x1b[201~");
}

}  // namespace
}  // namespace corvane::toolkit::terminal
