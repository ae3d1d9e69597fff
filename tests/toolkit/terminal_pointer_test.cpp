/*
 * Drives a terminal view with simulated mouse and keyboard input and checks selection, clipboard,
 * paste, zoom, bell, links and search. The fixture's open connects a view to a scripted
 * connection, installs the content the driver draws and waits until the expected text is on the
 * screen. Tests then aim at cells through cell, which depends on the laid out grid, and look at
 * the view, the driver's clipboards and the bytes written to the connection. Those bytes stand for
 * what the program would receive, so an empty string proves that a gesture stayed local.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/scripted_connection.h"
#include "support/wait.h"
#include "toolkit/frame_driver.h"
#include "toolkit/input.h"
#include "toolkit/layout.h"
#include "toolkit/menus.h"
#include "toolkit/terminal/element.h"

namespace corvane::toolkit {
namespace {

using namespace std::chrono_literals;

// A terminal filling the driver's window over a scripted connection; points are computed from
// the grid it was laid out with.
class TerminalPointer : public ::testing::Test {
 protected:
  // The marker must be text that shows up on the screen, since the wait ends when it is found. The
  // return type has to stay void, because the ASSERT macros leave with a bare return. Style and
  // clipboardToSet are best set before the call, as the frames run here already use them.
  void open(std::string shown, std::string marker) {
    connection = std::make_shared<testing::ScriptedConnection>(std::move(shown));
    auto made = terminal::View::New(
        {.connection = connection,
         .onOpenLink = [this](const std::string& url) { opened.push_back(url); }});
    ASSERT_TRUE(made.has_value()) << made.error();
    view = std::move(*made);
    driver.SetContent([this](Frame& f) {
      Style s;
      s.grow = 1;
      s.align = Align::Stretch;
      Column(f, s, [&](const Element&) {
        // exchange empties the string as it is used, so the clipboard is set in one frame only and
        // later frames do not overwrite what the terminal copies.
        if (!clipboardToSet.empty()) {
          SetClipboard(f, std::exchange(clipboardToSet, ""));
        }
        TerminalResult shown = Terminal(f, *view, style);
        // The result covers a single frame, so the steps are added up here for a test to read
        // after several frames.
        zoomSteps += shown.zoomSteps;
        ContextMenu(f, shown.element, [&](const Element&) {
          if (MenuItem(f, "全选", {.key = "select-all"})) {
            view->SelectAll();
          }
        });
      });
    });
    ASSERT_TRUE(testing::SettleUntil(driver, [&] {
      return view->ScreenText().find(marker) != std::string::npos;
    })) << view->ScreenText();
  }
  // Members are destroyed in reverse order, which would take opened away before view, whose link
  // callback appends to it. Dropping view first avoids that. No frame may be drawn afterwards,
  // because the content dereferences view.
  void TearDown() override { view.reset(); }

  // The middle of a cell of the screen as shown; columns near the left are exact.
  Vec2 cell(int row, int col) const {
    const float width = (kSize.x - 12) / static_cast<float>(view->laidCols);
    const float height = (kSize.y - 8) / static_cast<float>(view->laidRows);
    return {6 + (col + 0.5f) * width, 4 + (row + 0.5f) * height};
  }
  // Returns what has been written since the connection was made, not just the newest bytes, so
  // expected strings build on earlier ones. The result of the wait is ignored on purpose: after
  // two seconds the caller's comparison fails and shows what did arrive.
  std::string writtenAfter(size_t size) {
    testing::WaitFor([&] { return connection->Written().size() >= size; }, 2s);
    return connection->Written();
  }

  static constexpr Vec2 kSize{640, 400};
  FrameDriver driver{kSize};
  // Shared with the view, so a test can show more output and read what was written while the view
  // is using it.
  std::shared_ptr<testing::ScriptedConnection> connection;
  std::unique_ptr<terminal::View> view;
  std::vector<std::string> opened;
  int zoomSteps = 0;  // asked for by the terminal, summed over the frames
  // Read again in each frame, so a change made by a test takes effect from the next one.
  TerminalStyle style{.takeFocus = true};
  std::string clipboardToSet;  // put on the clipboard by the next frame
};

TEST_F(TerminalPointer, DoubleClickSelectsAWordTripleClickTheLineAndNothingIsCopied) {
  open("cd /var/log/nginx && ls\r\nsecond line", "second");
  driver.DoubleClick(cell(0, 6));
  EXPECT_EQ(view->SelectedText(), "/var/log/nginx");
  EXPECT_EQ(driver.Clipboard(), "") << "selecting copies nothing";
  // A third click on the same cell right after the double click makes it a triple click, so
  // nothing may come between the two lines.
  driver.Click(cell(0, 6));
  EXPECT_EQ(view->SelectedText(), "cd /var/log/nginx && ls");
  driver.Click(cell(1, 2));  // a new click elsewhere starts over
  EXPECT_FALSE(view->HasSelection());
  EXPECT_EQ(connection->Written(), "") << "selecting sends nothing";

  driver.RightClick(cell(1, 2));
  ASSERT_TRUE(driver.ClickOn("select-all"));
  EXPECT_EQ(view->SelectedText(), "cd /var/log/nginx && ls\nsecond line");
}

TEST_F(TerminalPointer, DraggingPastTheTopScrollsBackAndKeepsSelecting) {
  // Far more lines than the screen holds, so there is history to scroll into.
  std::string lines;
  for (int i = 0; i < 200; ++i) {
    lines += "line " + std::to_string(i) + "\r\n";
  }
  open(lines + "end", "end");
  driver.HoldMouse(cell(3, 0));
  for (int i = 0; i < 10; ++i) {
    // The height of -30 is above the window. The button stays down, so the selection has to grow
    // as the view scrolls.
    driver.MoveMouse({cell(0, 4).x, -30});
  }
  EXPECT_GT(view->ScrollOffset(), 5);
  driver.ReleaseMouse();
  const std::string text = view->SelectedText();
  EXPECT_GT(std::count(text.begin(), text.end(), '\n'), 5) << text;
  // The prefix also matches 100 to 199, which are the lines near the end of the output where this
  // drag takes place.
  EXPECT_NE(text.find("line 1"), std::string::npos) << text;
}

TEST_F(TerminalPointer, ProgramsThatAskGetEveryButtonAndShiftStillSelects) {
  // Mode 1002 asks for button presses, releases and drags, and 1006 for reports in the decimal
  // form compared below.
  open("\x1b[?1002h\x1b[?1006hmouse app", "mouse app");
  driver.Click(cell(1, 2));
  driver.RightClick(cell(2, 3));
  driver.MiddleClick(cell(0, 1));
  // Each report is button;column;row counted from one, with M for press and m for release. The
  // click on cell(1, 2) is therefore 0;3;2, the right button is 2 and the middle one is 1.
  const std::string expected =
      "\x1b[<0;3;2M\x1b[<0;3;2m\x1b[<2;4;3M\x1b[<2;4;3m\x1b[<1;2;1M\x1b[<1;2;1m";
  EXPECT_EQ(writtenAfter(expected.size()), expected);

  EXPECT_FALSE(driver.Find("select-all")) << "the right button went to the program, not a menu";

  driver.HoldModifiers(ModShift);
  driver.DoubleClick(cell(0, 7));
  EXPECT_EQ(view->SelectedText(), "app");
  driver.RightClick(cell(0, 7));
  driver.HoldModifiers(ModNone);
  EXPECT_TRUE(driver.Find("select-all")) << "Shift gives the right button back to the menu";
  EXPECT_EQ(connection->Written(), expected) << "nothing more reached the program";
}

TEST_F(TerminalPointer, CtrlWheelAsksForAZoomAndNeitherScrollsNorReachesTheProgram) {
  // Without history the offset would stay 0 anyway, and the check that Ctrl+wheel does not scroll
  // would prove nothing.
  std::string lines;
  for (int i = 0; i < 200; ++i) {
    lines += "line " + std::to_string(i) + "\r\n";
  }
  open(lines + "end", "end");
  driver.HoldModifiers(ModCtrl);
  driver.Scroll(cell(2, 2), -1);
  EXPECT_EQ(zoomSteps, 1) << "the wheel turned away from the user zooms in";
  // Three steps the other way take the sum from 1 to -2. The turn of 0.2 below still counts as one
  // whole step, giving -3.
  driver.Scroll(cell(2, 2), 3);
  EXPECT_EQ(zoomSteps, -2);
  driver.Scroll(cell(2, 2), 0.2f);
  EXPECT_EQ(zoomSteps, -3) << "a touchpad's small turn is a step";
  EXPECT_EQ(view->ScrollOffset(), 0);
  driver.HoldModifiers(ModNone);
  driver.Scroll(cell(2, 2), -1);
  EXPECT_GT(view->ScrollOffset(), 0) << "without Ctrl the wheel scrolls back";
  EXPECT_EQ(zoomSteps, -3);

  connection->Show("\x1b[?1000;1006h");
  // The mode travels through the connection like other output, so the wheel must wait until the
  // view has taken it in; otherwise the scroll could be handled as if no program held the mouse.
  ASSERT_TRUE(
      testing::SettleUntil(driver, [&] { return view->Mouse() != terminal::MouseMode::None; }));
  driver.HoldModifiers(ModCtrl);
  driver.Scroll(cell(2, 2), -1);
  driver.HoldModifiers(ModNone);
  EXPECT_EQ(zoomSteps, -2) << "a program holding the mouse does not keep Ctrl+wheel";
  EXPECT_EQ(connection->Written(), "");
}

TEST_F(TerminalPointer, SelectingSetsThePrimarySelectionAndAMiddleClickPastesIt) {
  open("\x1b[?2004hcd /var/log/nginx && ls\r\nsecond line", "second");
  // The drag ends in the middle of column 6, the space after "second", and that cell is left out,
  // so the selection covers columns 0 to 5.
  driver.Drag({6.5f, cell(1, 0).y}, cell(1, 6));  // from the row's left edge
  EXPECT_EQ(driver.PrimarySelection(), "second");
  driver.DoubleClick(cell(0, 6));
  EXPECT_EQ(driver.PrimarySelection(), "/var/log/nginx");
  EXPECT_EQ(driver.Clipboard(), "") << "the clipboard is Ctrl+Shift+C's alone";

  // Replaces the terminal's own selection, which shows that the paste takes the current primary
  // selection and not the text selected in the view.
  driver.SetPrimarySelection("from another program");
  driver.MiddleClick(cell(1, 2));
  // The 32 bytes are the 20 of the text plus 6 for each bracket.
  EXPECT_EQ(writtenAfter(32), "\x1b[200~from another program\x1b[201~") << "in brackets, as asked";
}

TEST_F(TerminalPointer, CopyOnSelectPutsEachFinishedSelectionOnTheClipboardToo) {
  // Both rounds share the driver and so its clipboard. Setting clipboardToSet before open puts
  // "before" back, while open makes a new connection and view.
  for (bool copyOnSelect : {false, true}) {
    style.copyOnSelect = copyOnSelect;
    clipboardToSet = "before";
    open("cd /var/log/nginx && ls\r\nsecond line", "second");
    const std::string untouched = "before";
    // Hold, move and release are separate steps here so that the clipboard can be looked at in the
    // middle of the drag.
    driver.HoldMouse({6.5f, cell(1, 0).y});
    driver.MoveMouse(cell(1, 3));
    EXPECT_EQ(driver.Clipboard(), untouched) << "nothing is copied while the drag goes on";
    driver.MoveMouse(cell(1, 6));
    driver.ReleaseMouse();
    EXPECT_EQ(driver.PrimarySelection(), "second");
    EXPECT_EQ(driver.Clipboard(), copyOnSelect ? "second" : untouched);
    driver.DoubleClick(cell(0, 6));
    EXPECT_EQ(driver.Clipboard(), copyOnSelect ? "/var/log/nginx" : untouched);
    driver.Click(cell(0, 6));
    EXPECT_EQ(driver.Clipboard(), copyOnSelect ? "cd /var/log/nginx && ls" : untouched);
    driver.Click(cell(1, 8));  // a plain click clears the selection and copies nothing
    EXPECT_EQ(driver.Clipboard(), copyOnSelect ? "cd /var/log/nginx && ls" : untouched);
    EXPECT_EQ(connection->Written(), "");
  }
}

TEST_F(TerminalPointer, ThePastingRightButtonPastesShiftOpensTheMenuAndProgramsKeepTheirClicks) {
  style.rightButtonPastes = true;
  clipboardToSet = "ls -l";
  open("\x1b[?2004hprompt$ ", "prompt$");
  driver.RightClick(cell(0, 3));
  // Mode 2004, switched on in the opening output, makes the paste arrive between these two
  // markers.
  const std::string pasted = "\x1b[200~ls -l\x1b[201~";
  EXPECT_EQ(writtenAfter(pasted.size()), pasted) << "in brackets, as the program asked";
  EXPECT_FALSE(driver.Find("select-all"));

  driver.HoldModifiers(ModShift);
  driver.RightClick(cell(0, 3));
  driver.HoldModifiers(ModNone);
  EXPECT_TRUE(driver.Find("select-all")) << "Shift+right click still opens the menu";
  EXPECT_EQ(connection->Written(), pasted);
  ASSERT_TRUE(driver.ClickOn("select-all"));

  connection->Show("\x1b[?1000;1006h");
  ASSERT_TRUE(
      testing::SettleUntil(driver, [&] { return view->Mouse() != terminal::MouseMode::None; }));
  driver.RightClick(cell(1, 4));
  // The earlier paste is still part of what was written, so the mouse report is added to it. Cell
  // (1, 4) is reported as column 5, row 2.
  const std::string reported = pasted + "\x1b[<2;5;2M\x1b[<2;5;2m";
  EXPECT_EQ(writtenAfter(reported.size()), reported) << "a program holding the mouse gets it";
}

TEST_F(TerminalPointer, ASelectionFollowsItsTextIntoTheHistoryAndEndsWhenTheTextChanges) {
  open("prompt$ echo hi\r\nhi\r\nprompt$ ", "prompt$ echo");
  driver.DoubleClick(cell(1, 0));
  ASSERT_EQ(view->SelectedText(), "hi");
  std::string lines;
  // Sixty more lines push the selected row off the screen, so the selection has to be tied to the
  // text and not to a screen position.
  for (int i = 0; i < 60; ++i) {
    lines += "\r\nmore " + std::to_string(i);
  }
  connection->Show(lines);
  ASSERT_TRUE(testing::SettleUntil(
      driver, [&] { return view->ScreenText().find("more 59") != std::string::npos; }));
  EXPECT_EQ(view->SelectedText(), "hi") << "scrolled into the history with its text";

  // Cursor addresses count from one, so this writes on the row that cell(4, 1) clicks below.
  connection->Show("\x1b[5;1Htyped after the selection");
  ASSERT_TRUE(testing::SettleUntil(
      driver, [&] { return view->ScreenText().find("typed after") != std::string::npos; }));
  EXPECT_EQ(view->SelectedText(), "hi") << "output elsewhere leaves it";

  driver.DoubleClick(cell(4, 1));
  ASSERT_EQ(view->SelectedText(), "typed");
  connection->Show("\x1b[H\x1b[2Jhttp://example.com prompt$ ");  // what Ctrl+L does, and more
  ASSERT_TRUE(testing::SettleUntil(
      driver, [&] { return view->ScreenText().find("example") != std::string::npos; }));
  EXPECT_FALSE(view->HasSelection()) << "cleared with its text";

  driver.DoubleClick(cell(0, 5));
  ASSERT_EQ(view->SelectedText(), "http://example.com");
  // Column 12 is index 11, inside the 18 characters of the selected address, so the new text
  // overwrites part of the selection.
  connection->Show("\x1b[1;12Hoverwritten");
  ASSERT_TRUE(testing::SettleUntil(
      driver, [&] { return view->ScreenText().find("overwritten") != std::string::npos; }));
  EXPECT_FALSE(view->HasSelection()) << "overwritten";
}

TEST_F(TerminalPointer, TheBellFlashesTheTerminalForAMomentAndAsksForAttention) {
  open("prompt$ ", "prompt$");
  const Color ink = view->Settings().theme.foreground;
  // The flash is looked for as the theme's foreground with 0x40 as the fourth component, painted
  // over the whole window. Changing the way the bell is drawn means changing this colour too.
  const Color flash{ink.r, ink.g, ink.b, 0x40};
  const Rect whole{{0, 0}, kSize};
  EXPECT_FALSE(driver.Paints(whole, flash));
  connection->Show("\a");
  ASSERT_TRUE(testing::SettleUntil(driver, [&] { return driver.Paints(whole, flash); }));
  EXPECT_EQ(driver.AttentionRequests(), 1);
  // Long enough for the flash to end. The request count must still be 1 afterwards, so one bell
  // asks once and not once per frame.
  driver.Wait(0.5);
  EXPECT_FALSE(driver.Paints(whole, flash)) << "the flash is over";
  EXPECT_EQ(driver.AttentionRequests(), 1);
}

TEST_F(TerminalPointer, CtrlClickOpensTheLinkAndAPlainClickDoesNot) {
  open("docs at https://example.org/guide now\r\n", "now");
  driver.Click(cell(0, 12));
  EXPECT_TRUE(opened.empty());
  const Vec2 under = cell(0, 12);
  const float half = (kSize.y - 8) / static_cast<float>(view->laidRows) / 2;
  // A thin band around the bottom edge of the row, between the middles of columns 16 and 17. The
  // link covers columns 8 to 32 and the pointer is at 12, so the underline is looked for away from
  // the pointer. The same band is checked without Ctrl first, to show that it starts out clear.
  const Rect strip{{cell(0, 16).x, under.y + half - 3}, {cell(0, 17).x, under.y + half + 1}};
  EXPECT_FALSE(driver.Paints(strip, view->Settings().theme.foreground)) << "no underline yet";
  driver.HoldModifiers(ModCtrl);
  driver.MoveMouse(cell(0, 12));
  EXPECT_TRUE(driver.Paints(strip, view->Settings().theme.foreground))
      << "the link is underlined while Ctrl is held";
  driver.Click(cell(0, 2));  // no link there
  driver.Click(cell(0, 12));
  driver.HoldModifiers(ModNone);
  // Exactly one entry for three clicks: the plain one and the one beside the link must add
  // nothing.
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/guide"});
}

TEST_F(TerminalPointer, SearchBarWalksMatchesThroughTheHistoryAndEscCloses) {
  // The first match is put 150 lines back, so reaching it has to scroll far into the history.
  std::string lines = "target first\r\n";
  for (int i = 0; i < 150; ++i) {
    lines += "filler " + std::to_string(i) + "\r\n";
  }
  open(lines + "a target here and TARGET\r\n$ ", "$");
  driver.Press(Key::F, ModCtrl | ModShift);
  driver.Type("target");
  driver.Step();
  ASSERT_TRUE(view->search.open);
  // The search ignores case at first, so TARGET counts along with the two in lower case.
  ASSERT_EQ(view->search.matches.size(), 3u);
  EXPECT_EQ(view->search.current, 2) << "starts at the newest";
  // Matches are numbered from oldest to newest, so Enter steps back from 2 to 0 and Shift+Enter
  // goes the other way.
  driver.Press(Key::Enter);
  EXPECT_EQ(view->search.current, 1);
  driver.Press(Key::Enter);
  EXPECT_EQ(view->search.current, 0);
  EXPECT_GT(view->ScrollOffset(), 100) << "the oldest match was scrolled into view";
  driver.Press(Key::Enter, ModShift);
  EXPECT_EQ(view->search.current, 1);

  ASSERT_TRUE(driver.ClickOn("terminal-search-case"));
  driver.Step();
  // Matching case drops TARGET and leaves two; the line shown next brings the count back to three.
  EXPECT_EQ(view->search.matches.size(), 2u);
  EXPECT_EQ(connection->Written(), "") << "typing in the bar reaches no program";

  connection->Show("one more target\r\n$ ");
  ASSERT_TRUE(
      testing::WaitFor([&] { return view->ScreenText().find("one more") != std::string::npos; }));
  // The wait above polls the screen text without the driver, so this gives the driver time to
  // bring the matches up to date.
  driver.Wait(0.5);
  EXPECT_EQ(view->search.matches.size(), 3u) << "new output is searched too";

  ASSERT_TRUE(driver.ClickOn("terminal-search-field"));
  driver.Press(Key::Escape);
  EXPECT_FALSE(view->search.open);
  driver.Type("x");
  // Nothing had been written until now, so the single x is the whole of it and shows that the word
  // typed in the bar never went out.
  EXPECT_EQ(writtenAfter(1), "x") << "the terminal has the keyboard again";
}

}  // namespace
}  // namespace corvane::toolkit
