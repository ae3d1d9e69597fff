/*
 * Tests what is built on the terminal's stored rows: wrap flags, word and line selection, search,
 * links and reflow on resize, together with the desktop opener and mouse reports. Most tests feed
 * bytes to an Engine and then query its Screen. Lines are numbered from the oldest one on, so a
 * number keeps naming the same row after it scrolls into the history, and rows match line numbers
 * as long as nothing has scrolled. Span ends are exclusive.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/wait.h"
#include "toolkit/terminal/cluster.h"
#include "toolkit/terminal/engine.h"
#include "toolkit/terminal/lines.h"
#include "toolkit/terminal/links.h"

namespace corvane::toolkit::terminal {
namespace {

// Works for history and screen rows alike, because it goes by line number. CopyLine fills a whole
// row, so the buffer must be as wide as the screen.
std::string rowText(const Screen& screen, std::uint64_t line) {
  std::vector<Cell> row(static_cast<size_t>(screen.Cols()));
  screen.CopyLine(line, row.data());
  return RowText(row.data(), 0, screen.Cols());
}

// Rows joined by a wrap come out without a line break, so a span over the margin reads as one
// piece of text.
std::string textOf(const Screen& screen, Span span) {
  return TextBetween(screen, span.from, span.to);
}

// Gives an empty string where there is no link. The callback turns the link id stored in a cell
// into its target, which the engine holds rather than the screen.
std::string linkTarget(const Engine& e, SelectionPoint p) {
  auto link = LinkAt(e.View(), p, [&](std::uint16_t id) { return e.LinkTarget(id); });
  return link ? link->url : "";
}

// The flag sits on the row that continues, not on the continuation. A full row alone does not set
// it: the row counts as wrapped when a further character goes past the margin.
TEST(TerminalLines, RowsTheMarginCutAreWrappedAndLineEndsAreNot) {
  Engine e(10, 4, 100);
  // Exactly ten characters then a line end; then a line that wraps once; then one that wraps
  // after a chunk boundary at the margin.
  e.Feed("0123456789\r\nabcdefghijKLM\r\n0123456789");
  // The row before this write is exactly full, so the engine has to remember the pending wrap
  // between two calls.
  e.Feed("xy");
  const Screen& s = e.View();
  EXPECT_FALSE(s.LineWrapped(0));
  EXPECT_TRUE(s.LineWrapped(1));
  EXPECT_FALSE(s.LineWrapped(2));
  EXPECT_TRUE(s.LineWrapped(3)) << "wrapped across two writes";
  e.Feed("\r\n\r\n");  // scrolls: the wrap flags travel with their rows into the history
  const std::uint64_t first = s.FirstLine();
  EXPECT_TRUE(s.LineWrapped(first + 1));
  // The end column lies past the text of the second row, which adds no blanks.
  EXPECT_EQ(TextBetween(s, {first + 1, 0}, {first + 2, 10}), "abcdefghijKLM");
}

// Columns count cells, and a wide character takes two: column 2 of the first Chinese case is its
// second character. A separator that is clicked itself is a word of its own, as ";" shows, and a
// full-width comma ends a word like an ASCII one.
TEST(TerminalLines, DoubleClickWordsKeepPathsAndUrlsWhole) {
  struct Case {
    const char* line;
    int row;
    int col;
    const char* word;
  };
  const Case cases[] = {
      {"ls /usr/local/bin x", 0, 6, "/usr/local/bin"},
      {"open https://ex.com/a?b=1&c=2#top now", 0, 12, "https://ex.com/a?b=1&c=2#top"},
      {"call foo(bar) here", 0, 10, "bar"},
      {"me@host:~/src$ make", 0, 2, "me@host:~/src"},
      {"x;y", 0, 1, ";"},
      {"中文字符 abc", 0, 2, "中文字符"},
      {"中文，文字。", 0, 2, "中文"},
      {"x \"quoted-word\" y", 0, 5, "quoted-word"},
      // 30 columns: the word runs over the margin into the next row.
      {"xxxxxxxxxxxxxxxxxxxxxxxxx wrapped-word tail", 1, 3, "wrapped-word"},
      {"xxxxxxxxxxxxxxxxxxxxxxxxx wrapped-word tail", 0, 27, "wrapped-word"},
  };
  for (const Case& c : cases) {
    Engine e(30, 4, 10);
    e.Feed(c.line);
    const Screen& s = e.View();
    // The row can be used as a line number because the text fits on the screen and nothing
    // scrolls.
    EXPECT_EQ(textOf(s, WordAt(s, {static_cast<std::uint64_t>(c.row), c.col})), c.word) << c.line;
  }
}

// The middle line has 23 characters and takes rows 1 to 3 at ten columns. A click on each of them
// must give the same span, starting at row 1.
TEST(TerminalLines, TripleClickLineSpansEveryWrappedRow) {
  Engine e(10, 5, 10);
  e.Feed("first\r\n0123456789abcdefghijXYZ\r\nlast");
  const Screen& s = e.View();
  for (std::uint64_t row : {1, 2, 3}) {
    Span line = LineSpan(s, row);
    EXPECT_EQ(line.from, (SelectionPoint{1, 0}));
    EXPECT_EQ(textOf(s, line), "0123456789abcdefghijXYZ");
  }
  EXPECT_EQ(textOf(s, LineSpan(s, 4)), "last");
}

// Searches the history as well as the screen, and treats rows joined by a wrap as one text.
TEST(TerminalLines, SearchFindsMatchesInTheHistoryAndAcrossWrappedRows) {
  Engine e(10, 3, 100);
  e.Feed("Needle one\r\n");
  for (int i = 0; i < 20; ++i) {
    e.Feed("filler " + std::to_string(i) + "\r\n");
  }
  e.Feed("abcdefneedle tail\r\nNEEDLE");  // the second match wraps after "need"
  const Screen& s = e.View();
  // Makes sure that the history is really in use; the screen alone has three rows.
  ASSERT_GT(s.Lines().Size(), 15u);

  std::vector<Span> any = FindAll(s, U"needle", false);
  ASSERT_EQ(any.size(), 3u);
  EXPECT_EQ(any[0].from, (SelectionPoint{0, 0}));
  EXPECT_EQ(rowText(s, any[0].from.line), "Needle one");
  EXPECT_EQ(any[1].from.col, 6);
  // Ten columns hold "abcdefneed", so the match starts at column 6 and its last two letters are on
  // the next row, which puts the exclusive end at column 2 there.
  EXPECT_EQ(any[1].to, (SelectionPoint{any[1].from.line + 1, 2}));
  EXPECT_EQ(textOf(s, any[1]), "needle");

  // The last argument asks for matching case, which leaves the wrapped lower-case match alone.
  std::vector<Span> exact = FindAll(s, U"needle", true);
  ASSERT_EQ(exact.size(), 1u);
  EXPECT_EQ(exact[0], any[1]);
  // An empty search must return nothing rather than a match at each position.
  EXPECT_TRUE(FindAll(s, U"", false).empty());
  Engine greek(20, 2, 10);
  greek.Feed("ΣΊΣΥΦΟΣ Ärger");
  // Ignoring case has to work beyond ASCII, for accented Greek letters as well as for the umlaut
  // below.
  EXPECT_EQ(FindAll(greek.View(), U"σίσυφοσ", false).size(), 1u);
  EXPECT_EQ(FindAll(greek.View(), U"ärger", false).size(), 1u);
  EXPECT_TRUE(FindAll(greek.View(), U"ärger", true).empty());
  EXPECT_TRUE(FindAll(s, U"absent", false).empty());

  // A wide character that did not fit at the margin went down whole, leaving its cell blank.
  Engine wide(5, 3, 10);
  wide.Feed("ab中文字");
  std::vector<Span> cjk = FindAll(wide.View(), U"中文", false);
  ASSERT_EQ(cjk.size(), 1u);
  // In five columns "ab" and the first wide character use four cells, so the fifth stays blank.
  // The match runs across that blank, and it must not appear in the text.
  EXPECT_EQ(textOf(wide.View(), cjk[0]), "中文");
  EXPECT_EQ(TextBetween(wide.View(), {0, 0}, {1, 5}), "ab中文字");
}

TEST(TerminalLines, CombiningMarksStayOnTheirBaseCharacter) {
  Engine e(10, 2, 10);
  // e + combining acute, then a + combining ring sent in a later write, then a plain letter.
  e.Feed("e\xcc\x81");
  // The base letter and its mark come in separate writes, so the mark has to be added to a cell
  // that is already stored.
  e.Feed("a");
  e.Feed(
      "\xcc\x8a"
      "z");
  const Cell* row = e.View().Active().Row(0);
  EXPECT_EQ(RowText(row, 0, 10),
            "e\xcc\x81"
            "a\xcc\x8a"
            "z");
  EXPECT_EQ(row[2].ch, U'z') << "each mark stays in its base's cell";
  // A cell with marks no longer holds the plain character in ch; BaseChar gives back the letter
  // without them.
  EXPECT_EQ(BaseChar(row[0].ch), U'e');
  // Three visible characters are three cells, so the marks must not lengthen the word.
  EXPECT_EQ(WordAt(e.View(), {0, 1}), (Span{{0, 0}, {0, 3}}));
}

// The text takes five rows on a screen of four, so the first line is already in the history when
// it is looked up. The first link ends before the full stop, and the one in brackets ends before
// column 18, where the closing bracket is.
TEST(TerminalLines, LinksAreFoundWrittenOrMarkedAndOnlySafeOnesCount) {
  Engine e(20, 4, 10);
  // A URL that wraps at the margin, closing a sentence.
  e.Feed("see https://example.org/path/x.\r\n");
  // OSC 8 marks text as a link without showing its target: just "here" is visible, and the empty
  // target after it ends the link.
  e.Feed("\x1b]8;;https://marked.example/\x1b\\here\x1b]8;;\x1b\\ plain ");
  e.Feed("\x1b]8;;javascript:alert(1)\x1b\\bad\x1b]8;;\x1b\\\r\n(ftp://f.example/a) javascript:x");
  EXPECT_EQ(linkTarget(e, {0, 6}), "https://example.org/path/x");
  EXPECT_EQ(linkTarget(e, {1, 3}), "https://example.org/path/x") << "the wrapped part";
  EXPECT_EQ(linkTarget(e, {1, 10}), "") << "the full stop after it";
  EXPECT_EQ(linkTarget(e, {2, 1}), "https://marked.example/");
  EXPECT_EQ(linkTarget(e, {2, 6}), "");
  EXPECT_EQ(linkTarget(e, {2, 12}), "") << "an unsafe target is plain text";
  EXPECT_EQ(linkTarget(e, {3, 3}), "ftp://f.example/a");
  EXPECT_EQ(linkTarget(e, {3, 18}), "");
  // Besides other schemes, the list holds a web address without a host, an empty string and a
  // target with a line break.
  for (const char* unsafe :
       {"javascript:x", "file:///etc/passwd", "ssh://h", "http://", "", "https://a\nb"}) {
    EXPECT_FALSE(SafeLinkTarget(unsafe)) << unsafe;
  }
  // The scheme is compared without regard to case.
  EXPECT_TRUE(SafeLinkTarget("HTTPS://Example.org"));
}

// Every row from the oldest history line to the screen's last used one.
std::vector<std::string> allRows(const Screen& s) {
  std::vector<std::string> rows;
  for (std::uint64_t line = s.FirstLine(); line < s.EndLine(); ++line) {
    rows.push_back(rowText(s, line));
  }
  // Blank rows at the end are dropped so expectations need not list the unused part of the screen.
  // Blank rows between text stay.
  while (!rows.empty() && rows.back().empty()) {
    rows.pop_back();
  }
  return rows;
}

// The desktop's opener may start a browser that outlives us: it must hold none of our
// descriptors (a connection kept open by it would never close).
TEST(TerminalLines, TheDesktopOpenerGetsTheLinkAndNoneOfOurDescriptors) {
  testing::TempHome home;
  const std::filesystem::path dir = home.Path();
  const std::filesystem::path seen = dir / "seen";
  std::ofstream(dir / "xdg-open") << "#!/bin/sh\n{ echo \"$1\"; ls /proc/$$/fd; } > '"
                                  << seen.string() << ".part' && mv '" << seen.string()
                                  << ".part' '" << seen.string() << "'\n";
  std::filesystem::permissions(dir / "xdg-open", std::filesystem::perms::owner_all);
  // The directory goes in front, so this script is found before an installed opener. The old path
  // stays behind it because the script needs ls and mv.
  testing::ScopedEnv path{"PATH", dir.string() + ":" + std::getenv("PATH")};
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // dup2 leaves close-on-exec off in the copy, so the descriptor would reach the child unless
  // OpenWithDesktop prevents it. The high number is easy to tell from those the shell opens
  // itself.
  ASSERT_EQ(::dup2(ends[0], 100), 100);  // not closed on exec

  OpenWithDesktop("https://example.org/x");
  ASSERT_TRUE(testing::WaitFor([&] { return std::filesystem::exists(seen); }));
  std::ifstream in(seen);
  std::string url;
  std::getline(in, url);
  EXPECT_EQ(url, "https://example.org/x");
  // After the address, each further line is a descriptor number from the script's process.
  for (std::string fd; std::getline(in, fd);) {
    EXPECT_NE(fd, "100") << "the opener kept a descriptor of ours";
  }
  ::close(100);
  ::close(ends[0]);
  ::close(ends[1]);
}

TEST(TerminalLines, ReflowRewrapsLinesAndTheHistoryAndKeepsTheCursorOnItsCharacter) {
  struct Case {
    const char* name;
    int cols;
    int rows;
    std::string input;
    int newCols;
    std::vector<std::string> shown;
    int cursorRow;  // on the screen after the resize
    int cursorCol;
  };
  // In the case inside a line the cursor goes from column 11 back to 8, onto the "r"; at four
  // columns, offset 8 is row 2, column 0. Past the text the distance counts too: offset 6 becomes
  // row 1, column 2, though that row is blank. Cursor rows are counted on the screen, not from the
  // start of the history.
  const Case cases[] = {
      {"grows: a wrapped line joins",
       10,
       4,
       "0123456789abcde\r\nxy",
       20,
       {"0123456789abcde", "xy"},
       1,
       2},
      {"shrinks: lines wrap", 10, 4, "0123456789\r\nxy", 5, {"01234", "56789", "xy"}, 2, 2},
      {"a wide character at the edge moves down whole",
       8,
       3,
       "ab中文字",
       5,
       {"ab中", "文字"},
       1,
       2},
      {"a wide character moved down leaves no gap when the width comes back",
       5,
       3,
       "ab中文字",
       10,
       {"ab中文字"},
       0,
       8},
      {"the cursor inside a line stays on its character",
       20,
       3,
       "hello world\x1b[3D",
       4,
       {"hell", "o wo", "rld"},
       2,
       0},
      {"the cursor past the text stays that far from it", 10, 3, "$ \x1b[4C", 4, {"$"}, 1, 2},
      {"the history rewraps too",
       10,
       3,
       "line-one-AB\r\nline-two-CD\r\nline-three\r\nlast",
       20,
       {"line-one-AB", "line-two-CD", "line-three", "last"},
       2,
       4},
      {"shrinking pushes rows to the history",
       20,
       3,
       "first line here\r\nsecond line\r\n> ",
       8,
       {"first li", "ne here", "second l", "ine", ">"},
       2,
       2},
  };
  for (const Case& c : cases) {
    Engine e(c.cols, c.rows, 100);
    e.Feed(c.input);
    // The height stays the same, so changes come from the width alone.
    e.Resize(c.newCols, c.rows);
    const Screen& s = e.View();
    EXPECT_EQ(allRows(s), c.shown) << c.name;
    EXPECT_EQ(s.cursor.row, c.cursorRow) << c.name;
    EXPECT_EQ(s.cursor.col, c.cursorCol) << c.name;
  }
}

// Checks the cursor by writing with it: X replaces the "r", and after widening the joined line, Y
// replaces the "l" that follows.
TEST(TerminalLines, TypingAfterAReflowLandsWhereTheCursorWas) {
  Engine e(20, 3, 100);
  e.Feed("hello world\x1b[3D");
  e.Resize(4, 3);
  e.Feed("X");
  EXPECT_EQ(allRows(e.View()), (std::vector<std::string>{"hell", "o wo", "Xld"}));
  e.Resize(30, 3);
  EXPECT_EQ(allRows(e.View()), (std::vector<std::string>{"hello woXld"}));
  e.Feed("Y");
  EXPECT_EQ(allRows(e.View()), (std::vector<std::string>{"hello woXYd"}));
}

// A full-screen program resized: the screen it returns to is rewrapped and cut as if it had
// been shown, and what the shell prints next lands after its prompt.
TEST(TerminalLines, ThePrimaryScreenFollowsAResizeUnderTheAlternateScreen) {
  // The X fed last shows where the primary screen's cursor ended up, which must be right after the
  // prompt.
  struct Case {
    const char* name;
    int cols;
    int rows;
    std::string input;
    int newCols;
    int newRows;
    std::vector<std::string> leave;  // the bytes after the resize, read by read
    std::vector<std::string> shown;  // the history and the screen
  };
  const Case cases[] = {
      {"narrower", 10, 4, "0123456789\r\n$ ", 5, 4, {"\x1b[?1049lX"}, {"01234", "56789", "$ X"}},
      {"wider",
       10,
       4,
       "0123456789abcde\r\n$ ",
       20,
       4,
       {"\x1b[?1049lX"},
       {"0123456789abcde", "$ X"}},
      {"shorter: rows above the cursor go to the history",
       10,
       4,
       "a\r\nb\r\nc\r\nd",
       10,
       2,
       {"\x1b[?1049lX"},
       {"a", "b", "c", "dX"}},
      {"the leaving sequence cut between reads",
       10,
       4,
       "0123456789\r\n$ ",
       5,
       4,
       {"\x1b[?10", "49l", "X"},
       {"01234", "56789", "$ X"}},
  };
  for (const Case& c : cases) {
    Engine e(c.cols, c.rows, 100);
    e.Feed(c.input);
    // The primary screen is hidden from here on, so the resize has to reflow a screen that is not
    // being shown.
    e.Feed("\x1b[?1049h\x1b[H\x1b[2Jfull-screen program");
    e.Resize(c.newCols, c.newRows);
    // Each piece is its own Feed call, so a sequence may end in the middle of one.
    for (const std::string& read : c.leave) {
      e.Feed(read);
    }
    EXPECT_FALSE(e.View().AlternateActive()) << c.name;
    EXPECT_EQ(allRows(e.View()), c.shown) << c.name;
  }
}

TEST(TerminalLines, MouseReportsFollowTheModeAndEncoding) {
  // Rows and columns start at 0 here and at 1 in the reports: row 1, column 5 is sent as 6;2.
  struct Event {
    int button;  // 0: a move
    bool pressed;
    int row;
    int col;
    unsigned mods;
  };
  struct Case {
    const char* name;
    const char* modes;
    std::vector<Event> events;
    std::string sent;
  };
  // In the default encoding each value is a character 32 higher: a press of button 1 is a space, a
  // release is 35, "#", and the first cell is "!!". SGR sends decimals and marks a release with a
  // final "m". Its button codes start at 0, motion adds 32, so a drag with the first button is 32
  // and a move without a button 35; the wheel starts at 64, and Ctrl adds 16.
  const Case cases[] = {
      {"clicks, default encoding",
       "\x1b[?1000h",
       {{1, true, 0, 0, 0}, {1, false, 0, 0, 0}},
       "\x1b[M !!\x1b[M#!!"},
      {"clicks ignore motion",
       "\x1b[?1000h\x1b[?1006h",
       {{1, true, 1, 1, 0}, {0, true, 1, 5, 0}, {1, false, 1, 5, 0}},
       "\x1b[<0;2;2M\x1b[<0;6;2m"},
      {"middle and right, SGR",
       "\x1b[?1000h\x1b[?1006h",
       {{2, true, 2, 4, 0}, {2, false, 2, 4, 0}, {3, true, 0, 9, 0}, {3, false, 0, 9, 0}},
       "\x1b[<1;5;3M\x1b[<1;5;3m\x1b[<2;10;1M\x1b[<2;10;1m"},
      {"drag reports motion with a button held",
       "\x1b[?1002h\x1b[?1006h",
       {{0, true, 0, 1, 0}, {1, true, 0, 1, 0}, {0, true, 0, 3, 0}, {1, false, 0, 3, 0}},
       "\x1b[<0;2;1M\x1b[<32;4;1M\x1b[<0;4;1m"},
      {"any motion", "\x1b[?1003h\x1b[?1006h", {{0, true, 3, 7, 0}}, "\x1b[<35;8;4M"},
      {"wheel and modifiers",
       "\x1b[?1000h\x1b[?1006h",
       {{4, true, 0, 0, 0}, {5, true, 0, 0, 0}, {1, true, 0, 0, mod::Ctrl}},
       "\x1b[<64;1;1M\x1b[<65;1;1M\x1b[<16;1;1M"},
  };
  for (const Case& c : cases) {
    Engine e(20, 5, 10);
    e.Feed(c.modes);
    std::string sent;
    for (const Event& ev : c.events) {
      // A move names no button, so the engine has to remember from earlier EncodeMouse calls which
      // is held. That makes the order of events matter: in drag mode the same move sends nothing
      // before the press and a report after it.
      sent += ev.button == 0 ? e.EncodeMouseMove(ev.row, ev.col, ev.mods)
                             : e.EncodeMouse(ev.button, ev.pressed, ev.row, ev.col, ev.mods);
    }
    EXPECT_EQ(sent, c.sent) << c.name;
  }
}

}  // namespace
}  // namespace corvane::toolkit::terminal
