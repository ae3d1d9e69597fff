/*
 * Checks that keys typed in one pane reach the other terminals while synchronised input is on,
 * using a headless view with real local shells. The fixture connects three sessions before it
 * splits the view, because the test reads its results back from their screens. Those reads take
 * the session's lock, and panesShow repeats them until the output has arrived in the given panes.
 */
#include <mutex>
#include <string>

#include "headless_view.h"

namespace corvane::ui {
namespace {

using toolkit::Key;
using toolkit::ModAlt;
using toolkit::ModCtrl;
using toolkit::ModShift;

// Three local terminals tiled in four panes.
class SyncInput : public HeadlessView {
 protected:
  void SetUp() override {
    HeadlessView::SetUp();
    for (int i = 0; i < 3; ++i) {
      view->openNewLocalTerminal();
      auto s = view->tabs.back().Session;
      ASSERT_TRUE(settleUntil([&] { return s->isConnected() && !screenOf(s).empty(); }));
    }
    driver.Press(Key::Num4, ModAlt);
    driver.Settle();
  }

  static std::string screenOf(const std::shared_ptr<session::TerminalSession>& s) {
    std::lock_guard lock(s->mu);
    return s->Term ? s->Term->ScreenText() : std::string();
  }

  // The pane must hold a tab: an empty slot's -1 would turn into a huge index.
  std::string screenOfPane(int pane) {
    return screenOf(view->tabs[static_cast<size_t>(view->paneTabIndices[pane])].Session);
  }

  bool panesShow(std::initializer_list<int> panes, std::string_view text) {
    return settleUntil([&] {
      return std::ranges::all_of(
          panes, [&](int p) { return screenOfPane(p).find(text) != std::string::npos; });
    });
  }

  void enter(std::string_view command) {
    driver.Type(command);
    driver.Press(Key::Enter);
  }
};

TEST_F(SyncInput, TypingReachesEveryTickedPaneAndOneClickLeavesAPaneOut) {
  ASSERT_EQ(view->getPaneCount(), 4);
  const int source = view->activePaneIndex;
  // Modulo 3 keeps to the panes that hold a terminal, as the fourth is empty. With source 2, left
  // is 0 and other is 1.
  const int left = (source + 1) % 3;
  const int other = (source + 2) % 3;
  EXPECT_FALSE(driver.Find("sync_mark_" + std::to_string(source)));

  driver.Press(Key::I, ModCtrl | ModShift);
  driver.Settle();
  ASSERT_TRUE(view->syncInput.on);
  EXPECT_TRUE(driver.FindText("同步输入源"));
  EXPECT_EQ(driver.FindTexts("同步输入中").size(), 2u);

  // The typed line holds "s-$((1+1))", so "s-2" can only come from a shell that ran the command.
  enter("echo s-$((1+1))");
  EXPECT_TRUE(panesShow({source, left, other}, "s-2"));

  ASSERT_TRUE(driver.ClickOn("sync_mark_" + std::to_string(left)));
  driver.Settle();
  EXPECT_EQ(view->activePaneIndex, source) << "leaving a pane out does not make it active";
  EXPECT_TRUE(driver.FindText("未同步"));
  enter("echo t-$((2+1))");
  ASSERT_TRUE(panesShow({source, other}, "t-3"));
  // Gives stray input time to arrive. "t-" would match even the unexecuted command, so its absence
  // shows that no keys got through.
  driver.Wait(0.3);
  EXPECT_EQ(screenOfPane(left).find("t-"), std::string::npos);

  model::QuickCommand command;
  command.Command = "echo q-$((3+1))";
  view->runQuickCommand(command);
  EXPECT_TRUE(panesShow({source, other}, "q-4"));
  EXPECT_EQ(screenOfPane(left).find("q-"), std::string::npos);

  driver.Press(Key::Num1, ModAlt);
  driver.Settle();
  EXPECT_FALSE(view->syncInput.on) << "one pane has nothing to type into";
  EXPECT_FALSE(driver.FindText("同步输入源"));
  EXPECT_FALSE(driver.Find("sync_input"));
}

}  // namespace
}  // namespace corvane::ui
