/*
 * Drives terminal views inside a headless FrameDriver, some running real programs and some fed by
 * a scripted connection. Each test opens a view, puts it into the driver's content, sends keys or
 * mouse input and then polls with SettleUntil, because output arrives at its own pace. Results are
 * read back from the screen text, the scroll offset, the clipboard and the exit code that the
 * fixture's callback stores. The scrollbar test works in pixels of the fixture's 640 by 400
 * window.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "platform/process.h"
#include "support/scoped_env.h"
#include "support/scripted_connection.h"
#include "support/temp_home.h"
#include "support/wait.h"
#include "toolkit/frame_driver.h"
#include "toolkit/input.h"
#include "toolkit/layout.h"
#include "toolkit/terminal/element.h"

namespace corvane::toolkit {
namespace {

using namespace std::chrono_literals;

class TerminalViewTest : public ::testing::Test {
 protected:
  // With SIGPIPE ignored, a write to a pipe or socket whose reader has gone fails with an error
  // instead of killing the test process.
  void SetUp() override { std::signal(SIGPIPE, SIG_IGN); }

  // Installs the fixture's own onExit over whatever the options held, so the exit code of each
  // view opened here lands in exitCode. The callback captures the fixture, which outlives the
  // views because they are locals of the test body. If New fails, the failure is recorded and a
  // null pointer is returned.
  std::unique_ptr<terminal::View> open(terminal::Options options) {
    options.onExit = [this](int code) { exitCode = code; };
    auto view = terminal::View::New(std::move(options));
    EXPECT_TRUE(view.has_value()) << view.error();
    return view ? std::move(*view) : nullptr;
  }
  // The content closure keeps a reference to the view and runs again for each frame, so the view
  // must stay alive as long as the driver draws.
  void show(terminal::View& view) {
    driver.SetContent([&view](Frame& f) {
      Style s;
      s.grow = 1;
      s.align = Align::Stretch;
      Column(f, s, [&](const Element&) { Terminal(f, view, {.takeFocus = true}); });
    });
  }

  testing::TempHome home;
  FrameDriver driver{{640, 400}};
  // Starts at a value no test waits for, so a check for 3, 0 or -1 cannot pass before onExit has
  // run.
  std::atomic<int> exitCode{-100};
};

TEST_F(TerminalViewTest, RunsAShellInTheDirectoryTypesAndReportsTheExit) {
  auto view = open({.command = {"/bin/sh"}, .workingDir = home.Path().string()});
  show(*view);
  driver.Step();
  ASSERT_TRUE(view->Started());
  // The shell computes the 42. The echoed command line only contains the arithmetic expression, so
  // finding hi-42 proves that the command ran and was not merely typed.
  driver.Type("pwd; echo hi-$((40+2))");
  driver.Press(Key::Enter);
  ASSERT_TRUE(testing::SettleUntil(driver, [&] {
    return view->ScreenText().find("hi-42") != std::string::npos;
  })) << view->ScreenText();
  EXPECT_NE(view->ScreenText().find(home.Path().string()), std::string::npos);
  driver.Type("exit 3");
  driver.Press(Key::Enter);
  ASSERT_TRUE(testing::SettleUntil(driver, [&] { return exitCode == 3; })) << exitCode;
}

// What an earlier run left comes first, and a view whose stream has ended keeps showing it all
// but takes no more keys.
TEST_F(TerminalViewTest, OpensBelowAPrefaceAndSendsNothingOnceTheStreamEnded) {
  auto connection = std::make_shared<testing::ScriptedConnection>("new output");
  auto view = open({.connection = connection, .preface = "earlier 1\nearlier 2"});
  show(*view);
  ASSERT_TRUE(testing::SettleUntil(driver, [&] {
    return view->ScreenText().find("new output") != std::string::npos;
  })) << view->ScreenText();
  const std::string all = "earlier 1\nearlier 2\nnew output";
  EXPECT_EQ(view->Transcript(), all);

  connection->Close();
  ASSERT_TRUE(testing::SettleUntil(driver, [&] { return exitCode == 0; })) << exitCode;
  driver.Type("typed");
  driver.Press(Key::Enter);
  // Gives a stray keystroke time to reach the connection before the test checks that nothing was
  // written.
  driver.Settle(0.2);
  EXPECT_EQ(connection->Written(), "");
  EXPECT_EQ(view->Transcript(), all);
}

TEST(TerminalDefaultShell, ALoginShellThatIsGoneFallsBackToBash) {
  testing::ScopedEnv stale{"SHELL", "/gone/zsh"};
  EXPECT_EQ(terminal::DefaultShell().value(),
            std::vector<std::string>{platform::FindOnPath("bash").value()});
  testing::ScopedEnv present{"SHELL", "/bin/sh"};
  EXPECT_EQ(terminal::DefaultShell().value(), std::vector<std::string>{"/bin/sh"});
}

TEST_F(TerminalViewTest, ProgramThatCannotStartReportsMinusOneWithTheReasonOnScreen) {
  auto view = open({.command = {"no-such-program-here"}});
  show(*view);
  driver.Step();
  EXPECT_EQ(exitCode, -1);
  EXPECT_NE(view->ScreenText().find("no-such-program-here"), std::string::npos)
      << view->ScreenText();
}

TEST_F(TerminalViewTest, GridFollowsTheRoomAndTheProgramSeesIt) {
  auto view = open({.command = {"/bin/sh"}});
  show(*view);
  driver.Step();
  driver.Type("stty size");
  driver.Press(Key::Enter);
  // stty size prints rows before columns, hence the order here.
  std::string size = std::to_string(view->laidRows) + " " + std::to_string(view->laidCols);
  EXPECT_GT(view->laidCols, 40);
  ASSERT_TRUE(testing::SettleUntil(driver, [&] {
    return view->ScreenText().find(size) != std::string::npos;
  })) << view->ScreenText();
}

TEST_F(TerminalViewTest, OnlyTheTerminalThatTookTheKeyboardLastGetsKeys) {
  auto left = open({.command = {"/bin/cat"}});
  auto right = open({.command = {"/bin/cat"}});
  // The content closure reads this pointer anew in each frame: the first frame gives the keyboard
  // to the left view, the second to the right, and the third asks for neither. Focus must then
  // stay with the right view.
  terminal::View* focusing = left.get();
  driver.SetContent([&](Frame& f) {
    Style s;
    s.grow = 1;
    s.align = Align::Stretch;
    Row(f, s, [&](const Element&) {
      for (terminal::View* view : {left.get(), right.get()}) {
        Terminal(f, *view, {.takeFocus = view == focusing});
      }
    });
  });
  driver.Step();
  focusing = right.get();
  driver.Step();
  focusing = nullptr;
  driver.Step();
  driver.Type("only-right");
  driver.Press(Key::Enter);
  ASSERT_TRUE(testing::SettleUntil(driver, [&] {
    return right->ScreenText().find("only-right") != std::string::npos;
  })) << right->ScreenText();
  EXPECT_FALSE(left->focused);
  EXPECT_EQ(left->ScreenText().find("only-right"), std::string::npos) << left->ScreenText();
}

TEST_F(TerminalViewTest, AKeyAShortcutTookNeverReachesTheProgram) {
  auto view = open({.command = {"/bin/cat"}});
  int fired = 0;
  driver.SetContent([&](Frame& f) {
    // The shortcut is asked for before the terminal is built in the same frame, which lets it
    // claim Alt+2 before the view sees the key.
    if (Shortcut(f, ModAlt, Key::Num2)) {
      ++fired;
    }
    Style s;
    s.grow = 1;
    s.align = Align::Stretch;
    Column(f, s, [&](const Element&) { Terminal(f, *view, {.takeFocus = true}); });
  });
  driver.Step();
  driver.Press(Key::Num2, ModAlt);
  // Alt+3 has no shortcut and goes to the program as Escape followed by 3. It is pressed after
  // Alt+2, so once its echo shows, a leaked Alt+2 would have shown as well.
  driver.Press(Key::Num3, ModAlt);
  // The line discipline echoes Escape as ^[.
  ASSERT_TRUE(testing::SettleUntil(driver, [&] {
    return view->ScreenText().find("^[3") != std::string::npos;
  })) << view->ScreenText();
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(view->ScreenText().find("^[2"), std::string::npos) << view->ScreenText();
}

TEST_F(TerminalViewTest, ScrollsBackSelectsCopiesAndPastes) {
  auto view = open({.command = {"/bin/sh"}});
  show(*view);
  driver.Step();
  driver.Type("for i in $(seq 1 200); do echo row$i; done");
  driver.Press(Key::Enter);
  ASSERT_TRUE(testing::SettleUntil(
      driver, [&] { return view->ScreenText().find("row200") != std::string::npos; }));
  // A negative wheel amount moves back into the history; the offset counts up from 0 at the live
  // screen.
  driver.Scroll({300, 200}, -20);
  EXPECT_GT(view->ScrollOffset(), 0);
  driver.Press(Key::PageUp, ModShift);
  EXPECT_GT(view->ScrollOffset(), 60);
  // Drags along the top edge of the grid, which selects text from the first visible row, one of
  // the echoed rows.
  driver.Drag({1, 1}, {300, 1});
  driver.Press(Key::C, ModCtrl | ModShift);
  EXPECT_NE(driver.Clipboard().find("row"), std::string::npos) << driver.Clipboard();

  driver.Type("echo pasted-");
  // The paste lands directly behind the typed prefix, so the match on pasted-row needs the copied
  // text to begin with row. Typing also has to bring the view back from the history, as the zero
  // offset shows.
  driver.Press(Key::V, ModCtrl | ModShift);
  driver.Press(Key::Enter);
  EXPECT_EQ(view->ScrollOffset(), 0);
  ASSERT_TRUE(testing::SettleUntil(driver, [&] {
    return view->ScreenText().find("pasted-row") != std::string::npos;
  })) << view->ScreenText();
}

}  // namespace
}  // namespace corvane::toolkit

namespace corvane::toolkit {
namespace {

// The bar lives in the terminal's right padding: a drag on its thumb moves through the history,
// a press on its track pages, and neither selects text.
TEST_F(TerminalViewTest, ScrollbarThumbDragsThroughTheHistoryAndTheTrackPages) {
  // Lines end in a carriage return and a line feed because the scripted output reaches the
  // terminal with no line discipline in between to add the return.
  std::string lines;
  for (int i = 1; i <= 1000; ++i) {
    lines += "line " + std::to_string(i) + "\r\n";
  }
  auto conn = std::make_shared<testing::ScriptedConnection>(lines);
  auto view = open({.connection = conn});
  show(*view);
  ASSERT_TRUE(testing::SettleUntil(driver, [&] {
    return view->ScreenText().find("line 1000") != std::string::npos;
  })) << view->ScreenText();
  const auto history = static_cast<int>(view->Take(nullptr).historySize);
  // Paging moves one row less than the screen holds, so one row stays in sight across a page.
  const int page = view->laidRows - 1;
  ASSERT_GT(history, 900);
  // Three pixels from the right edge, inside the padding; the check below keeps the grid out of
  // the last six.
  const float x = 640 - 3;
  EXPECT_LE(view->gridX + view->laidCols * view->cellWidth, 640 - 6) << "the last column shows";

  driver.Drag({x, 398}, {x, -50});  // the thumb starts at the bottom, with the live screen
  // The drag ends above the window, and the offset stops at the oldest line.
  EXPECT_EQ(view->ScrollOffset(), history);
  EXPECT_NE(view->ScreenText().find("line 1"), std::string::npos);
  // The thumb is now at the top, so y = 5 grabs it. Moving 195 of 400 pixels gives about half the
  // history, and a twentieth of it is allowed as tolerance because the thumb's own length shifts
  // the ratio.
  driver.Drag({x, 5}, {x, 200});
  EXPECT_NEAR(view->ScrollOffset(), history / 2, history / 20);
  EXPECT_FALSE(view->HasSelection());

  const int middle = view->ScrollOffset();
  // With the thumb near the middle, 395 is track below it and pages towards the live screen, while
  // 5 is track above it and pages back by the same amount.
  driver.Click({x, 395});
  EXPECT_EQ(view->ScrollOffset(), middle - page);
  driver.Click({x, 5});
  EXPECT_EQ(view->ScrollOffset(), middle);
  EXPECT_FALSE(view->HasSelection());
  // Grabs the thumb near the middle and ends well below the window; the offset stops at 0.
  driver.Drag({x, 200}, {x, 600});
  EXPECT_EQ(view->ScrollOffset(), 0);
}

}  // namespace
}  // namespace corvane::toolkit
