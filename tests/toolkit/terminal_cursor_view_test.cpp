/*
 * Runs a real shell in a terminal view and counts the frames built while it sits idle, to tell a
 * blinking cursor from a steady one. run() has to come first, since it opens the view the helpers
 * read; the content callback reads the fixture's cursor and focus fields whenever it builds a
 * frame.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "support/temp_home.h"
#include "support/wait.h"
#include "toolkit/frame_driver.h"
#include "toolkit/layout.h"
#include "toolkit/terminal/cursor_blink.h"
#include "toolkit/terminal/element.h"

namespace corvane::toolkit {
namespace {

class TerminalCursorView : public ::testing::Test {
 protected:
  void SetUp() override { std::signal(SIGPIPE, SIG_IGN); }

  // A program that first writes `output`, then waits quietly for input.
  void run(const std::string& output) {
    // The output lands inside single quotes as printf's format, so it can hold no single quote,
    // and \033 becomes an escape byte there.
    auto opened = terminal::View::New(
        {.command = {"/bin/sh", "-c", "printf '" + output + "'; echo ready; exec cat"},
         .workingDir = home.Path().string()});
    ASSERT_TRUE(opened.has_value()) << opened.error();
    view = std::move(*opened);
    driver.SetContent([this](Frame& f) {
      Style s;
      s.grow = 1;
      s.align = Align::Stretch;
      Column(f, s, [&](const Element&) {
        Terminal(f, *view,
                 {.takeFocus = true, .cursor = userCursor, .windowFocused = windowFocused});
      });
    });
    ASSERT_TRUE(testing::SettleUntil(driver, [&] {
      return view->ScreenText().find("ready") != std::string::npos;
    })) << view->ScreenText();
    // Builds the frames still due once the text has arrived, so that framesOverTwoPeriods()
    // doesn't count them.
    driver.Settle();
  }

  // Frames built while two blink periods pass with nothing else happening.
  int framesOverTwoPeriods() {
    const int before = driver.FramesBuilt();
    driver.Wait(2 * terminal::kCursorBlinkPeriod);
    return driver.FramesBuilt() - before;
  }

  bool cursorPainted() {
    // The newline after "ready" leaves the cursor at the start of the second row, one cellHeight
    // down.
    const Rect cell{{view->gridX, view->gridY + view->cellHeight},
                    {view->gridX + view->cellWidth, view->gridY + 2 * view->cellHeight}};
    return driver.Paints(cell, view->Settings().theme.cursor);
  }

  // Members are destroyed in reverse order, so the view goes before the directory its program runs
  // in.
  testing::TempHome home;
  FrameDriver driver{{640, 400}};
  std::unique_ptr<terminal::View> view;
  terminal::CursorLook userCursor{terminal::CursorShape::Block, true};
  bool windowFocused = true;
};

// Idle means idle: a blinking cursor wakes the window at its edges, not every frame.
TEST_F(TerminalCursorView, ABlinkingCursorWakesTheWindowOnlyAtItsEdges) {
  run("");
  EXPECT_TRUE(cursorPainted());
  const int frames = framesOverTwoPeriods();
  EXPECT_GE(frames, 3);
  EXPECT_LE(frames, 5);  // four edges, and perhaps one where the wait began
  // The samples are half a period apart, so they meet opposite phases; the quarter period first
  // keeps them off an edge if the wait began near one.
  driver.Wait(terminal::kCursorBlinkPeriod * 0.25);
  const bool firstHalf = cursorPainted();
  driver.Wait(terminal::kCursorBlinkPeriod * 0.5);
  EXPECT_NE(cursorPainted(), firstHalf);
}

TEST_F(TerminalCursorView, SteadyWhenAskedOrWhileTheWindowIsNotFocused) {
  struct Case {
    const char* what;
    const char* output;
    bool userBlink;
    bool windowFocused;
  };
  // In the third case the program asks for a blinking bar, then for the default again, so no blink
  // may be left over.
  const Case cases[] = {
      {"the program asks for a steady block", "\\033[2 q", true, true},
      {"the user's cursor is steady", "", false, true},
      {"the program asks for the user's steady cursor", "\\033[5 q\\033[0 q", false, true},
      {"the window is not focused", "", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    userCursor.blink = c.userBlink;
    windowFocused = c.windowFocused;
    run(c.output);
    EXPECT_EQ(framesOverTwoPeriods(), 0);
    EXPECT_TRUE(cursorPainted());
    // The content callback still dereferences view, so no frame may be built before the next run()
    // sets it.
    view.reset();
  }
}

}  // namespace
}  // namespace corvane::toolkit
