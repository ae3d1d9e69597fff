#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "fuzz/terminal_engine_harness.h"
#include "toolkit/terminal/engine.h"

namespace corvane::toolkit::terminal {
namespace {

std::string rowText(const Engine& e, int row) {
  return RowText(e.View().Active().Row(row), 0, e.View().Cols());
}

// The engine still prints, places the cursor and answers after the bytes.
void expectWorking(Engine& e) {
  e.Feed("\x1b[H\x1b[2Kok\x1b[6n");
  EXPECT_EQ(rowText(e, 0), "ok");
  EXPECT_EQ(e.TakeReplies(), "\x1b[1;3R");
}

TEST(TerminalHostileOutput, SequencesThatBreakLibvtermAreCancelledAndTheirRestDropped) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string printed;  // what the first row shows after them
  } cases[] = {
      // libvterm 0.1.4 keeps 16 parameters and writes the 17th past its array: a crash.
      {"50 empty parameters", "\x1b[" + std::string(50, ';') + "mafter", "after"},
      {"the first parameter too many", "\x1b[" + std::string(16, ';') + "mafter", "after"},
      {"33 sub-parameters", "\x1b[?" + std::string(33, ':') + "Lafter", "after"},
      {"a parameter past 31 bits", "\x1b[99999999999999999999Cafter", "after"},
      {"an escape ends the dropped rest", "\x1b[" + std::string(20, ';') + "1\x1b[2Cx", "  x"},
      // Its answer to a status string passes a number where a text is due.
      {"a status string request", "\x1bP$qxyz\x1b\\after", "after"},
      // A control between a string's ESC and its backslash makes it read past its input.
      {"a control inside a string's terminator", "\x1b]0;t\x1b\x1e\\after", "\\after"},
      {"a NUL inside a string's terminator", std::string("\x1b]0;t\x1b\0\\after", 13), "\\after"},
      {"a device control string ended by BEL",
       "\x1bP1;2|data\x07"
       "after",
       "after"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (size_t cut : {size_t{0}, size_t{3}, c.bytes.size() / 2}) {
      Engine e(30, 4, 10);
      e.Feed(c.bytes.substr(0, cut));
      e.Feed(c.bytes.substr(cut));
      EXPECT_EQ(rowText(e, 0), c.printed) << "cut at " << cut;
      expectWorking(e);
    }
  }
}

TEST(TerminalHostileOutput, SixteenParametersStillReachTheParser) {
  Engine e(30, 4, 10);
  e.Feed("\x1b[0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;1mB");
  EXPECT_NE(e.View().Active().Row(0)[0].pen.attrs & attr::Bold, 0);
}

// libvterm repeats the last character itself, and with none spins for ever. Each form is one
// libvterm reads as the repeat sequence: an escape stays open over bytes it does not know, and
// its CSI introducer wins over intermediate bytes.
TEST(TerminalHostileOutput, RepeatsInEveryFormLibvtermReadsAreTheEngines) {
  using namespace std::string_literals;
  const std::string forms[] = {
      "\x1b[5b"s,    "\x1b\x96\x87[5b"s, "\x1b\x00[5b"s,         "\x1b\x7f[0b"s,
      "\x1b\x1f[b"s, "\x1b([5b"s,        "\x1b]0;t\x1b\x96[5b"s,
  };
  for (const std::string& form : forms) {
    SCOPED_TRACE(::testing::PrintToString(form));
    Engine nothingBefore(20, 3, 10);
    nothingBefore.Feed(form + "ok");
    EXPECT_EQ(rowText(nothingBefore, 0), "ok");
    Engine afterX(20, 3, 10);
    afterX.Feed("x" + form);
    EXPECT_EQ(rowText(afterX, 0).find_first_not_of('x'), std::string::npos);
    EXPECT_GT(rowText(afterX, 0).size(), 1u);
  }
}

// What the engine fuzzer found: output that made libvterm loop for ever, fed in its pieces and
// with its resizes.
TEST(TerminalHostileOutput, FuzzerFindsPlayToTheEnd) {
  constexpr std::string_view kFinds[] = {
      {"\xfe\x69\xc8\x6b\x1b\x5d\x38\x3b\x3b\x07\x1b\x5b\x3f\x32\x33\x39\x36\x68\x1b\x5d\x38\x3b"
       "\x3b\x68\xb0\x74\xb8\xad\xe6\x1b\x96\x87\x5b\x35\x62\x1b\x7c\x9c\x07\x00\x60\x60\x00\x00"
       "\x7f\x00\x00\x68",
       48},
      {"\xf4\x3f\x00\x00\x00\x00\x00\x00\x00\x1b\x00\x00\x00\x00\x00\xce\x00\x00\x00\x00\x00\x00"
       "\x00\x00\x00\x00\x00\x00\x1f\x5b\x30\x62\xee\x87\x1b\x5b\x35\x62\x1b\x30\x30\x30\x68\x2f"
       "\x00\x78\x00\x00\x78\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x1b\x00\x00\x00\x00\x00\x00"
       "\x00\x00\x23\x00\x1b\x5b\x35\x40\x00\x53\x0c\xc4\x0c\x30\x30\x30\x68",
       83},
  };
  for (std::string_view find : kFinds) {
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(find.data()), find.size());
    EXPECT_EQ(fuzz::PlayEngineInput(bytes), "after");
  }
}

// Margins set on a tall screen lay past the bottom of a shorter one, and libvterm then scrolled a
// negative number of rows. A resize drops them, as xterm's does, and keeps the cursor.
TEST(TerminalHostileOutput, MarginsEndWithAResize) {
  for (const char* margins : {"\x1b[5r", "\x1b[?69h\x1b[30s"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(margins)));
    Engine e(40, 10, 10);
    e.Feed(margins);
    e.Feed("\x1b[2;3H");
    e.Resize(8, 3);
    e.Feed("x\x1b[L\x1b[M\x1b[@\x1b[P\n\n\n\x1bM\x1bM\x1bM\x1b[S\x1b[T");
    expectWorking(e);
  }
  Engine kept(40, 10, 10);
  kept.Feed("\x1b[4;7H");
  kept.Resize(30, 8);
  kept.Feed("\x1b[6n");
  EXPECT_EQ(kept.TakeReplies(), "\x1b[4;7R");
}

// A resize writes sequences of its own into the parser. A program's sequence cut between two
// reads is held back, so it is not cut again and its rest not printed; one longer than what is
// held back is dropped whole.
TEST(TerminalHostileOutput, AResizeBetweenReadsLeavesTheProgramsSequenceWhole) {
  struct Case {
    const char* what;
    std::string first, rest;
    std::string printed;
    CellColor fg;
  } cases[] = {
      {"a colour", "\x1b[38;5;1", "96mX", "X", IndexedColor(196)},
      {"an escape of two bytes", "\x1b", "[32mX", "X", IndexedColor(2)},
      {"a sequence longer than is held back", "\x1b[" + std::string(80, '0') + "3", "1mX", "X",
       kDefaultColor},
      {"a string longer than is held back", "\x1b]0;" + std::string(9000, 'a'), "bb\x07X", "X",
       kDefaultColor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engine e(30, 6, 10);
    e.Feed(c.first);
    e.Resize(25, 5);
    e.Feed(c.rest);
    EXPECT_EQ(rowText(e, 0), c.printed);
    EXPECT_EQ(e.View().Active().Row(0)[0].pen.fg, c.fg);
    expectWorking(e);
  }
}

TEST(TerminalModes, EveryModeOfASequenceIsApplied) {
  struct Case {
    std::string bytes;
    MouseMode mouse;
    // The bytes of a press of the first button on the top left cell, in the protocol asked
    // for (sent only while a mouse mode is on).
    std::string click;
  } cases[] = {
      {"\x1b[?1006;1000h", MouseMode::Click, "\x1b[<0;1;1M"},
      {"\x1b[?1000;1002;1006h", MouseMode::Drag, "\x1b[<0;1;1M"},
      {"\x1b[?1000;1003h", MouseMode::Move, "\x1b[M !!"},
      {"\x1b[?1000;1006h\x1b[?1006;1000l", MouseMode::None, "\x1b[M !!"},
      {"\x1b[?1002;1006h\x1b[?1006l", MouseMode::Drag, "\x1b[M !!"},
      {"\x1b[?;1000h", MouseMode::Click, "\x1b[M !!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    Engine e(20, 5, 10);
    e.Feed(c.bytes);
    EXPECT_EQ(e.Mouse(), c.mouse);
    EXPECT_EQ(e.EncodeMouse(1, true, 0, 0, 0), c.click);
  }
}

TEST(TerminalModes, ScreenAndCursorModesSetTogetherAreEachApplied) {
  Engine e(20, 5, 10);
  e.Feed("primary\x1b[?25;1049l\x1b[?1049;25h");
  EXPECT_TRUE(e.View().AlternateActive());
  EXPECT_TRUE(e.View().cursor.visible);
  e.Feed("\x1b[?25;1049l");
  EXPECT_FALSE(e.View().AlternateActive());
  EXPECT_FALSE(e.View().cursor.visible);
  EXPECT_EQ(rowText(e, 0), "primary");
  e.Feed("\x1b[?25h\x1b[4;20h\r\x1b[1Gab\n");
  EXPECT_EQ(rowText(e, 0), "abprimary") << "insert mode";
  EXPECT_EQ(e.View().cursor.col, 0) << "new-line mode";
}

// A program that dies leaves its modes on; `reset` ends them with ESC c.
TEST(TerminalModes, AFullResetEndsMouseReportsTheAlternateScreenAndReverseVideo) {
  Engine e(20, 5, 10);
  e.Feed("shell\x1b[?1049h\x1b[?1003;1006h\x1b[?5hfull screen");
  ASSERT_EQ(e.Mouse(), MouseMode::Move);
  e.Feed(
      "\x1b"
      "c");
  EXPECT_EQ(e.Mouse(), MouseMode::None);
  EXPECT_FALSE(e.View().AlternateActive());
  EXPECT_FALSE(e.ReverseVideo());
  e.Feed("\x1b[?1000h");
  EXPECT_EQ(e.EncodeMouse(1, true, 0, 0, 0), "\x1b[M !!") << "the encoding is reset too";
}

}  // namespace
}  // namespace corvane::toolkit::terminal
