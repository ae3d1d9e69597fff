/*
 * Feeds escape sequences for text attributes, colours and cursor style to a terminal engine and
 * checks the state they leave behind. The pen tests go through penAfter, which prints a marker
 * after the sequence and reads the pen stored in that cell, so they see what written text gets.
 * The cursor style test asks the engine for the program's request directly, and the blink test
 * needs no engine, since the phase is worked out from two times. Each table row gets a new engine,
 * so rows do not depend on their order.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "toolkit/terminal/cursor_blink.h"
#include "toolkit/terminal/engine.h"

namespace corvane::toolkit::terminal {
namespace {

// The pen of the character written right after the sequence.
Pen penAfter(const std::string& sequence) {
  Engine e(40, 3, 10);
  e.Feed(sequence + "X");
  // Only the first row is searched, so a sequence under test must leave the cursor there and print
  // no X of its own.
  const Cell* row = e.View().Active().Row(0);
  for (int c = 0; c < 40; ++c) {
    if (row[c].ch == 'X') {
      return row[c].pen;
    }
  }
  // ADD_FAILURE does not leave the function, so a default pen goes back and the caller's checks
  // still run; the test fails even if they match that pen.
  ADD_FAILURE() << "nothing written";
  return {};
}

// A row that names only its attributes also expects a single underline and default colours, so a
// style or colour left behind by a reset is caught.
struct PenCase {
  const char* sequence;
  std::uint8_t attrs;
  UnderlineStyle underline = UnderlineStyle::Single;
  CellColor underlineColor = kDefaultColor;
  CellColor fg = kDefaultColor;
};

TEST(TerminalPen, AttributesOnAndOffAsXtermReadsThem) {
  const PenCase cases[] = {
      {"\x1b[2m", attr::Dim},
      {"\x1b[2;22m", 0},
      {"\x1b[1;2m\x1b[22m", 0},
      {"\x1b[2;1m", attr::Dim | attr::Bold},
      {"\x1b[53m", attr::Overline},
      {"\x1b[53;55m", 0},
      {"\x1b[4m", attr::Underline},
      {"\x1b[4:1m", attr::Underline},
      {"\x1b[4:0m", 0},
      {"\x1b[4:2m", attr::Underline, UnderlineStyle::Double},
      {"\x1b[21m", attr::Underline, UnderlineStyle::Double},
      {"\x1b[4:3m", attr::Underline, UnderlineStyle::Curly},
      {"\x1b[4:4m", attr::Underline, UnderlineStyle::Dotted},
      {"\x1b[4:5m", attr::Underline, UnderlineStyle::Dashed},
      {"\x1b[4:5;24m", 0},
      {"\x1b[4:3m\x1b[4m", attr::Underline},
      {"\x1b[1;2;53;4:3;58;5;9;9m\x1b[0m", 0},
      {"\x1b[1;2;53;4:3;58;5;9;9m\x1b[m", 0},
      {"\x1b[2;53;4:4m\x1b[0;1m", attr::Bold},
      {"\x1b[4:4m\x1b[24m", 0},
      {"\x1b[4:5m\x1b[1m", attr::Underline | attr::Bold, UnderlineStyle::Dashed},
  };
  for (const PenCase& c : cases) {
    // PrintToString writes the escape bytes in readable form, so a failure message does not act on
    // the terminal that shows it.
    SCOPED_TRACE(::testing::PrintToString(std::string(c.sequence)));
    const Pen pen = penAfter(c.sequence);
    EXPECT_EQ(pen.attrs, c.attrs);
    EXPECT_EQ(pen.underline, c.underline);
    // Some rows set colour 9 with 58;5;9 and then reset, so this also proves that the reset drops
    // the colour.
    EXPECT_EQ(pen.underlineColor, kDefaultColor);
  }
}

// An underline colour's parameters are its own: libvterm alone read "58;2;0;4;1" as a reset, an
// underline and bold.
TEST(TerminalPen, UnderlineColourInEveryFormAndNothingElse) {
  // In "31;58;2;0;4;1" the 31 sets foreground 1, then 58;2 takes 0, 4 and 1 as red, green and
  // blue, which leaves no attribute set. The colon form is accepted with or without the empty slot
  // before red.
  const PenCase cases[] = {
      {"\x1b[4;58;5;196m", attr::Underline, UnderlineStyle::Single, IndexedColor(196)},
      {"\x1b[4;58:5:196m", attr::Underline, UnderlineStyle::Single, IndexedColor(196)},
      {"\x1b[31;58;2;0;4;1m", 0, UnderlineStyle::Single, RgbColor(0, 4, 1), IndexedColor(1)},
      {"\x1b[58:2::10:20:30m", 0, UnderlineStyle::Single, RgbColor(10, 20, 30)},
      {"\x1b[58:2:10:20:30m", 0, UnderlineStyle::Single, RgbColor(10, 20, 30)},
      {"\x1b[58;5;9;59m", 0},
      {"\x1b[58;5;9m\x1b[4m", attr::Underline, UnderlineStyle::Single, IndexedColor(9)},
      {"\x1b[58;5;9m\x1b[0m", 0},
      {"\x1b[58;5;9;2m", attr::Dim, UnderlineStyle::Single, IndexedColor(9)},
      // A colour's own parameters are not attributes either: 2, 0 and 53 here are its values.
      {"\x1b[38;2;2;0;53m", 0, UnderlineStyle::Single, kDefaultColor, RgbColor(2, 0, 53)},
      {"\x1b[38:2::2:0:53;4m", attr::Underline, UnderlineStyle::Single, kDefaultColor,
       RgbColor(2, 0, 53)},
      {"\x1b[38:5:9;2m", attr::Dim, UnderlineStyle::Single, kDefaultColor, IndexedColor(9)},
  };
  for (const PenCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.sequence)));
    const Pen pen = penAfter(c.sequence);
    EXPECT_EQ(pen.attrs, c.attrs);
    EXPECT_EQ(pen.underline, c.underline);
    EXPECT_EQ(pen.underlineColor, c.underlineColor);
    EXPECT_EQ(pen.fg, c.fg);
  }
}

TEST(TerminalPen, AFullResetClearsEveryAttribute) {
  // The literal is split because a hex escape takes in as many hex digits as follow, and c is one;
  // joined, the two would be read as a single character.
  const Pen pen = penAfter(
      "\x1b[1;2;53;4:3;58;5;9m\x1b"
      "c");
  EXPECT_EQ(pen, Pen{});
}

TEST(TerminalCursor, StylesAProgramAsksForAndTheUsersOwnForNone) {
  struct Case {
    const char* sequence;
    std::optional<CursorLook> look;
  };
  // Odd numbers blink and even ones are steady. Zero or no number withdraws the request, which
  // gives nullopt, while an unknown number such as 9 leaves the earlier request standing.
  const Case cases[] = {
      {"", std::nullopt},
      {"\x1b[1 q", CursorLook{CursorShape::Block, true}},
      {"\x1b[2 q", CursorLook{CursorShape::Block, false}},
      {"\x1b[3 q", CursorLook{CursorShape::Underline, true}},
      {"\x1b[4 q", CursorLook{CursorShape::Underline, false}},
      {"\x1b[5 q", CursorLook{CursorShape::Bar, true}},
      {"\x1b[6 q", CursorLook{CursorShape::Bar, false}},
      {"\x1b[6 q\x1b[0 q", std::nullopt},
      {"\x1b[6 q\x1b[ q", std::nullopt},
      {"\x1b[4 q\x1b[9 q", CursorLook{CursorShape::Underline, false}},  // unknown: ignored
      {"\x1b[4 q\x1b[5q", CursorLook{CursorShape::Underline, false}},   // not the sequence
      {"\x1b[5 q\x1b"
       "c",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.sequence)));
    Engine e(20, 3, 10);
    e.Feed(c.sequence);
    EXPECT_EQ(e.CursorRequest(), c.look);
  }
}

TEST(TerminalCursor, BlinksHalfThePeriodFromItsLastMoveAndNamesTheNextEdge) {
  // The first argument is the present time, the second the last move. With h for half a period, 10
  // + 1.5h falls in the second half, hidden until 10 + 2h, and 10 + 2.1h is shown again.
  const double half = kCursorBlinkPeriod / 2;
  const BlinkPhase start = CursorBlinkPhase(10, 10);
  EXPECT_TRUE(start.shown);
  EXPECT_DOUBLE_EQ(start.nextEdge, 10 + half);
  const BlinkPhase hidden = CursorBlinkPhase(10 + half * 1.5, 10);
  EXPECT_FALSE(hidden.shown);
  EXPECT_DOUBLE_EQ(hidden.nextEdge, 10 + 2 * half);
  EXPECT_TRUE(CursorBlinkPhase(10 + half * 2.1, 10).shown);
  // A frame woken a hair before an edge is at it: no second frame just after.
  const BlinkPhase early = CursorBlinkPhase(10 + half - 1e-6, 10);
  EXPECT_FALSE(early.shown);
  EXPECT_GT(early.nextEdge, 10 + half);
}

}  // namespace
}  // namespace corvane::toolkit::terminal
