/*
 * Runs real shells in the tabs of a headless main view and checks how tabs are opened, switched,
 * moved, titled, closed and marked after a bell. Input goes in as key presses and clicks; since
 * the shells answer in their own time, results are awaited by polling the screen text, the
 * foreground program or the bell counter. The overview holds index 0, so the first terminal a test
 * opens is tab 1. The bell tests extend the tab fixture with a fifo, through which the test
 * decides when a terminal rings.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "headless_view.h"
#include "session/local_programs.h"
#include "support/temp_home.h"

namespace corvane::ui {
namespace {

using toolkit::Key;
using toolkit::MessageBox;
using toolkit::ModCtrl;
using toolkit::ModShift;
using Session = std::shared_ptr<session::TerminalSession>;

constexpr unsigned kCtrlShift = ModCtrl | ModShift;

// The lock is held just long enough to copy the pointer; the text is read after its release, with
// the copy keeping the terminal alive. Without a terminal the result is empty, which the waits
// below treat as not ready.
std::string screenOf(const Session& s) {
  std::shared_ptr<toolkit::terminal::View> term;
  {
    std::lock_guard lock(s->mu);
    term = s->Term;
  }
  return term ? term->ScreenText() : std::string();
}

// Local terminals in the main view, each running /bin/sh, a shell with job control.
class TerminalTabs : public HeadlessView {
 protected:
  // A new local terminal from the chord, once its shell is ready for a command.
  Session openByChord() {
    // Counted beforehand, so a chord that opened no tab is noticed instead of the old last tab
    // passing for the new one.
    const size_t before = view->tabs.size();
    press(Key::T, kCtrlShift);
    EXPECT_EQ(view->tabs.size(), before + 1);
    Session s = view->tabs.back().Session;
    EXPECT_TRUE(settleUntil([&] { return s->isConnected() && !screenOf(s).empty(); }));
    driver.Settle();
    return s;
  }

  void press(Key key, unsigned mods) {
    driver.Press(key, mods);
    driver.Settle();
  }

  // Types a command into the terminal with the keyboard and waits until the screen shows.
  bool run(const Session& s, const std::string& command, const std::string& shows) {
    // The search covers the whole screen, echoed command included. A caller that waits for output
    // therefore starts the text with a newline, as in "\nmoved", while plain "cat -A" is satisfied
    // by the echo. Text left over from an earlier command would also match at once.
    driver.Type(command);
    driver.Press(Key::Enter);
    return settleUntil([&] { return screenOf(s).find(shows) != std::string::npos; });
  }

  bool idle(const Session& s) {
    // No foreground program means that the shell itself is waiting for a command.
    return settleUntil([&] { return !session::ForegroundProgram(*s).has_value(); });
  }

  // Until the job has exec'd: before, its process still bears the shell's name.
  bool sleeping(const Session& s) {
    return settleUntil([&] { return session::ForegroundProgram(*s) == "sleep"; });
  }

  Session activeSession() { return view->tabs[static_cast<size_t>(view->activeTabIndex)].Session; }

  // The number is an index into the box's buttons: with 关闭 and 取消, 0 closes and 1 cancels. The
  // answer stays in force for later boxes until it is set again.
  void answer(int button) {
    driver.AnswerMessageBoxes([button](const MessageBox&) { return button; });
  }
};

TEST_F(TerminalTabs, TabChordsAreTheWindowsWhileATerminalHasTheKeyboard) {
  view->openNewLocalTerminal();
  Session first = view->tabs.back().Session;
  ASSERT_TRUE(settleUntil([&] { return first->isConnected() && !screenOf(first).empty(); }));
  driver.Settle();
  // cat -A shows every byte it reads: a chord that leaked would stand before the typed line.
  ASSERT_TRUE(run(first, "cat -A", "cat -A"));
  Session second = openByChord();
  ASSERT_TRUE(run(second, "cat -A", "cat -A"));

  struct Step {
    Key key;
    unsigned mods;
    int active;  // afterwards
    // The session at tab 1 afterwards, which tells a moved tab from a mere switch to another one.
    Session at1;
  };
  // Starts with the overview, first and second, tab 2 being active. Ctrl switches and wraps round:
  // 2, 1, 0, then 2 again. Ctrl+Shift moves the active tab and stops at the ends: first goes from
  // 1 to 2 and stays there, then comes back to 1 and stays, since 0 belongs to the overview.
  const Step steps[] = {
      {Key::PageUp, ModCtrl, 1, first},       {Key::PageUp, ModCtrl, 0, first},
      {Key::PageUp, ModCtrl, 2, first},       {Key::PageDown, ModCtrl, 0, first},
      {Key::PageDown, ModCtrl, 1, first},     {Key::PageDown, kCtrlShift, 2, second},
      {Key::PageDown, kCtrlShift, 2, second}, {Key::PageUp, kCtrlShift, 1, first},
      {Key::PageUp, kCtrlShift, 1, first},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(::testing::Message() << "after key " << static_cast<int>(step.key) << " mods "
                                      << step.mods << ", active " << step.active);
    press(step.key, step.mods);
    ASSERT_EQ(view->activeTabIndex, step.active);
    EXPECT_EQ(view->tabs[1].Session, step.at1);
    EXPECT_EQ(view->tabs[0].Type, TabTypeOverview) << "the overview never moves";
  }

  ASSERT_EQ(activeSession(), first);
  // The typed line appears twice, once as the terminal's echo and once from cat with $ at its end.
  // Bytes from a leaked chord would break up this exact sequence.
  EXPECT_TRUE(run(first, "x", "cat -A\nx\nx$")) << screenOf(first);
  press(Key::PageDown, ModCtrl);
  ASSERT_EQ(activeSession(), second);
  EXPECT_TRUE(run(second, "y", "cat -A\ny\ny$")) << screenOf(second);
  // cat -A writes control characters with a caret, an escape as ^[, so a caret on the screen would
  // betray a leaked key.
  EXPECT_EQ(screenOf(first).find('^'), std::string::npos) << screenOf(first);
  EXPECT_EQ(screenOf(second).find('^'), std::string::npos) << screenOf(second);
  EXPECT_TRUE(driver.MessageBoxesShown().empty());
}

TEST_F(TerminalTabs, MenusNameTheChordsAndMoveTabsLikeThem) {
  // The sidebar shows the same words, so their places are noted before the menu opens. Taking
  // those rectangles out of the later matches leaves the menu's own item.
  const std::vector<toolkit::Rect> sidebar = driver.FindTexts("本地终端");
  ASSERT_TRUE(driver.ClickOn("ws_new_tab"));
  EXPECT_TRUE(driver.FindText("Ctrl+Shift+T"));
  std::vector<toolkit::Rect> items = driver.FindTexts("本地终端");
  std::erase_if(items, [&](const toolkit::Rect& r) {
    return std::ranges::find(sidebar, r) != sidebar.end();
  });
  ASSERT_EQ(items.size(), 1u);
  driver.Click(items.front().Center());
  ASSERT_EQ(view->tabs.size(), 2u);
  Session first = activeSession();
  Session second = openByChord();
  ASSERT_EQ(view->tabs.size(), 3u);

  // The menu is opened on tab 1, which is first, although second was opened after it. The move
  // must act on the tab that was clicked.
  driver.RightClick(driver.Find("ws_tab_1_" + std::to_string(TabTypeTerminal))->Center());
  driver.Settle();
  for (const char* chord : {"Ctrl+Shift+W", "Ctrl+Shift+PgUp", "Ctrl+Shift+PgDn"}) {
    EXPECT_TRUE(driver.FindText(chord)) << chord;
  }
  ASSERT_TRUE(driver.ClickText("右移标签页"));
  driver.Settle();
  EXPECT_EQ(view->tabs[1].Session, second);
  EXPECT_EQ(view->tabs[2].Session, first);
}

TEST_F(TerminalTabs, AProgramsTitleShowsInTheTooltipAndPaneHeaderBesideTheTabsName) {
  Session s = openByChord();
  const std::string name = view->tabs[1].Title;
  // printf turns \033 and \007 into the escape and bell bytes that frame a window title. The echo
  // comes after it in the same stream, so once "set" is on screen the title has been read too.
  ASSERT_TRUE(run(s, "printf '\\033]2;构建日志\\007'; echo set", "\nset"));
  view->SetLayoutMode(LayoutSplit2);
  driver.Settle();
  EXPECT_EQ(view->tabs[1].Title, name) << "the tab keeps its own name";
  EXPECT_TRUE(driver.FindText("构建日志")) << "in the pane header";

  driver.MoveMouse(driver.Find("ws_tab_1_" + std::to_string(TabTypeTerminal))->Center());
  // Long enough for the tooltip to appear over the resting mouse.
  driver.Wait(2);
  const std::vector<std::string> texts = driver.Texts();
  EXPECT_TRUE(std::ranges::any_of(texts, [](const std::string& text) {
    return text.find("\n标题: 构建日志") != std::string::npos;
  })) << ::testing::PrintToString(texts);
}

TEST_F(TerminalTabs, ANewLocalTabStartsWhereTheActiveLocalTabIs) {
  testing::TempDir place;
  // The space and the non-ASCII letters check that the path is handed on unharmed; they are also
  // why the cd command quotes it.
  const std::filesystem::path dir = place.Path() / "工作 目录";
  std::filesystem::create_directories(dir / "gone");
  Session first = openByChord();
  ASSERT_TRUE(run(first, "cd '" + dir.string() + "' && echo moved", "\nmoved"));
  Session second = openByChord();
  EXPECT_TRUE(run(second, "pwd", "\n" + dir.string())) << screenOf(second);

  // A directory that went away since leaves the new shell at home.
  ASSERT_TRUE(run(second, "cd gone && rmdir ../gone && echo removed", "\nremoved"));
  Session third = openByChord();
  EXPECT_TRUE(run(third, "pwd", "\n" + home.Path().string())) << screenOf(third);

  // Nor does the overview hand on a directory.
  press(Key::PageDown, ModCtrl);
  // The fourth and last tab was active, so the chord wraps round to the overview.
  ASSERT_EQ(view->activeTabIndex, 0);
  Session fourth = openByChord();
  EXPECT_TRUE(run(fourth, "pwd", "\n" + home.Path().string())) << screenOf(fourth);
}

TEST_F(TerminalTabs, ClosingATabWhoseTerminalRunsAProgramAsksFirst) {
  Session busy = openByChord();
  ASSERT_TRUE(run(busy, "sleep 100", "sleep 100"));
  // The echo of the command does not prove that the job runs; without this wait the box could
  // appear too early to name sleep.
  ASSERT_TRUE(sleeping(busy));

  answer(1);
  press(Key::W, kCtrlShift);
  ASSERT_EQ(driver.MessageBoxesShown().size(), 1u);
  const MessageBox& asked = driver.MessageBoxesShown()[0];
  EXPECT_EQ(asked.title, "关闭标签页？");
  EXPECT_EQ(asked.detail, "终端中仍有程序在运行（sleep）。关闭将结束该程序。");
  EXPECT_EQ(asked.buttons, (std::vector<std::string>{"关闭", "取消"}));
  ASSERT_EQ(view->tabs.size(), 2u) << "取消 keeps the tab";
  EXPECT_EQ(session::ForegroundProgram(*busy), "sleep") << "and its program";

  Session quiet = openByChord();
  press(Key::W, kCtrlShift);
  // The list of boxes grows through the whole test, so an unchanged count means that no box was
  // shown.
  EXPECT_EQ(driver.MessageBoxesShown().size(), 1u) << "an idle shell closes at once";
  ASSERT_EQ(view->tabs.size(), 2u);
  EXPECT_FALSE(quiet->isConnected());

  // The window asks too, counting the programs, and only about them.
  EXPECT_FALSE(view->ConfirmQuit());
  ASSERT_EQ(driver.MessageBoxesShown().size(), 2u);
  const MessageBox& quit = driver.MessageBoxesShown()[1];
  EXPECT_EQ(quit.title, "关闭窗口？");
  EXPECT_EQ(quit.detail, "1 个终端中仍有程序在运行（sleep）。关闭将结束这些程序。");

  answer(0);
  // With the quiet tab gone, the busy one is active again and receives the chord.
  press(Key::W, kCtrlShift);
  EXPECT_EQ(driver.MessageBoxesShown().size(), 3u);
  EXPECT_EQ(view->tabs.size(), 1u);
  EXPECT_FALSE(busy->isConnected());
}

TEST_F(TerminalTabs, ProgramsEndedByAJobLeaveTheShellIdleAgain) {
  Session s = openByChord();
  ASSERT_TRUE(run(s, "sleep 100", "sleep 100"));
  ASSERT_TRUE(sleeping(s));
  press(Key::C, ModCtrl);
  // The interrupt takes a moment to end sleep, and asking to quit before the shell is back in
  // front would bring up a box.
  ASSERT_TRUE(idle(s));
  EXPECT_TRUE(view->ConfirmQuit());
  EXPECT_TRUE(driver.MessageBoxesShown().empty());
}

// A terminal that rings whenever the test writes a bell into its fifo. The test keeps the
// fifo's writing end open throughout, so no bell can fall between one reader and the next.
class TerminalBells : public TerminalTabs {
 protected:
  // The base fixture has to be set up first, since opening a tab needs its view. The fifo must
  // exist before cat is told to read it.
  void SetUp() override {
    TerminalTabs::SetUp();
    const std::string fifo = (place.Path() / "bell").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ringing = openByChord();
    // Returns as soon as the command is echoed, when cat may not have opened the fifo yet; the
    // wait below covers that gap.
    ASSERT_TRUE(run(ringing, "cat '" + fifo + "'", "cat"));
    // Opening for writing fails with ENXIO until cat has the fifo open for reading.
    ASSERT_TRUE(testing::WaitFor(
        [&] { return (bellEnd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; },
        std::chrono::seconds(10)));
  }

  void TearDown() override {
    // Still -1 if SetUp stopped before the fifo was opened. Closing the last writing end gives cat
    // its end of file, so it can finish before the base fixture is torn down.
    if (bellEnd >= 0) {
      ::close(bellEnd);
    }
    TerminalTabs::TearDown();
  }

  // Compares with the count taken before the write, so earlier bells cannot satisfy the wait.
  void ring() {
    const std::uint64_t before = bells();
    ASSERT_EQ(::write(bellEnd, "\a", 1), 1);
    ASSERT_TRUE(settleUntil([&] { return bells() > before; }));
    // The reader asks for a frame only after it counted the bell: draw one that sees it.
    driver.Step();
    driver.Settle();
  }

  std::uint64_t bells() {
    std::lock_guard lock(ringing->mu);
    return ringing->Term ? ringing->Term->Bells() : 0;
  }

  bool marked(int tab) { return driver.Find("ws_tab_bell_" + std::to_string(tab)).has_value(); }

  testing::TempDir place;
  int bellEnd = -1;
  Session ringing;
};

TEST_F(TerminalBells, ABackgroundTabThatRangIsMarkedUntilShown) {
  // Puts a second terminal in front, which leaves the ringing one in the background at tab 1.
  openByChord();
  ASSERT_EQ(view->activeTabIndex, 2);
  ring();
  EXPECT_TRUE(marked(1));
  EXPECT_FALSE(marked(2));

  press(Key::PageUp, ModCtrl);
  EXPECT_FALSE(marked(1)) << "shown, so heard";
  press(Key::PageDown, ModCtrl);
  // Going back to the other tab must not bring the mark back, since the bell was used up when its
  // tab was shown.
  EXPECT_FALSE(marked(1));

  // In a split both tabs are on screen; with the overview over them neither is.
  view->SetLayoutMode(LayoutSplit2);
  driver.Settle();
  ring();
  EXPECT_FALSE(marked(1));
  // From tab 2 this wraps round to the overview, which hides both panes.
  press(Key::PageDown, ModCtrl);
  ASSERT_EQ(view->activeTabIndex, 0);
  ring();
  EXPECT_TRUE(marked(1));

  // The mark set just above is still standing here, so a single frame has to remove it.
  view->terminalSettings.bellTabMark = false;
  driver.Step();
  EXPECT_FALSE(marked(1)) << "turned off at once";
  ring();
  view->terminalSettings.bellTabMark = true;
  driver.Step();
  EXPECT_FALSE(marked(1)) << "bells while marks were off were not missed";
}

TEST_F(TerminalBells, ABackgroundTabAsksForTheUsersEyeWhileTheWindowIsNotFocused) {
  openByChord();
  driver.Focus(false);
  for (const bool urgent : {true, false}) {
    view->terminalSettings.bellUrgent = urgent;
    // The driver's count keeps rising, so the test looks at the difference that one bell makes.
    const int attention = driver.AttentionRequests();
    ring();
    EXPECT_EQ(driver.AttentionRequests() - attention, urgent ? 1 : 0) << urgent;
  }
}

TEST_F(TerminalBells, FlashAndUrgencyFollowTheSettingsAtOnce) {
  driver.Focus(false);
  struct Case {
    bool flash;
    bool urgent;
  };
  // The four combinations show that neither setting depends on the other. The terminal is the
  // active tab here, but the window has no focus.
  for (const Case c :
       {Case{true, true}, Case{false, false}, Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(::testing::Message() << "flash " << c.flash << ", urgent " << c.urgent);
    view->terminalSettings.bellFlash = c.flash;
    view->terminalSettings.bellUrgent = c.urgent;
    const int attention = driver.AttentionRequests();
    ring();
    std::shared_ptr<toolkit::terminal::View> term;
    {
      std::lock_guard lock(ringing->mu);
      term = ringing->Term;
    }
    // The value must be back at 0 once a flash has ended: the first case flashes and the second
    // must not, hence the wait at the end of the loop.
    EXPECT_EQ(term->bellFlashUntil > 0, c.flash);
    EXPECT_EQ(driver.AttentionRequests() - attention, c.urgent ? 1 : 0);
    driver.Wait(1);  // the flash is over
  }
}

}  // namespace
}  // namespace corvane::ui
