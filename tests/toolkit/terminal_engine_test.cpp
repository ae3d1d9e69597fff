#include <gtest/gtest.h>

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
