/*
 * Works the main view as a user would, with clicks, keys and typed text, then checks both the
 * view's fields and what is painted. The terminals run real shells whose output arrives in its own
 * time, so tests poll with `settleUntil` and the fixture's helpers read a session under its lock.
 * Tab 0 is the overview and is there from the start, which makes the first opened terminal tab 1.
 * Most checks of painted text need a frame after the change, hence the `Step` and `Settle` calls
 * between an action and its check.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "headless_view.h"
#include "ui/theme.h"

namespace corvane::ui {
namespace {

using namespace std::chrono_literals;
using toolkit::Key;
using toolkit::ModAlt;

// The whole main view with local terminals.
class Workspace : public HeadlessView {
 protected:
  std::shared_ptr<session::TerminalSession> sessionOf(int tab) {
    return view->tabs[static_cast<size_t>(tab)].Session;
  }

  // Takes the session's lock itself, so call it without holding `mu`. A session that has no
  // terminal yet gives an empty text, which a polling caller reads as "not yet".
  std::string screenOf(int tab) {
    auto s = sessionOf(tab);
    std::lock_guard lock(s->mu);
    return s->Term ? s->Term->ScreenText() : std::string();
  }

  bool connected(int tab) {
    auto s = sessionOf(tab);
    std::lock_guard lock(s->mu);
    return s->Connected;
  }

  // Opens a local terminal through the new-tab menu and waits for its shell's prompt: the title
  // the shell sets with it may move the tab strip's buttons.
  void openLocalFromMenu() {
    ASSERT_TRUE(clickMenuItem("ws_new_tab", "本地终端"));
    // The new tab is taken to be the last one. A failed ASSERT in this helper leaves only the
    // helper, not the test that called it.
    const int tab = static_cast<int>(view->tabs.size()) - 1;
    ASSERT_TRUE(settleUntil([&] { return connected(tab) && !screenOf(tab).empty(); }));
    driver.Settle();
  }

  // Opens the menu of the element with this key and clicks one of its items: the sidebar and the
  // dashboard show some of the menus' labels too.
  bool clickMenuItem(std::string_view menu, std::string_view label) {
    // Labels already on screen are remembered by their rectangles, and whatever shows up elsewhere
    // after the click belongs to the menu. With one match before and two after, one is left to
    // click. This holds only while opening the menu does not move the other labels.
    const std::vector<toolkit::Rect> before = driver.FindTexts(label);
    if (!driver.ClickOn(menu)) {
      return false;
    }
    std::vector<toolkit::Rect> shown = driver.FindTexts(label);
    std::erase_if(shown, [&](const toolkit::Rect& r) {
      return std::ranges::find(before, r) != before.end();
    });
    if (shown.empty()) {
      return false;
    }
    driver.Click(shown.front().Center());
    return true;
  }

  // The stored local-terminal host's name, which its tabs take.
  std::string localName() const { return app->Hosts.front()->Name; }

  // The element's key is built from index and type, so it has to be computed from the current
  // tabs. A missing tab is recorded as a failure, yet the test runs on with a default rectangle.
  toolkit::Rect tabRect(int i) {
    auto r = driver.Find("ws_tab_" + std::to_string(i) + "_" +
                         std::to_string(view->tabs[static_cast<size_t>(i)].Type));
    EXPECT_TRUE(r.has_value()) << i;
    return r.value_or(toolkit::Rect{});
  }
};

TEST_F(Workspace, TheNewTabMenuOpensAWorkingLocalTerminalInHome) {
  openLocalFromMenu();
  ASSERT_EQ(view->tabs.size(), 2u);
  EXPECT_EQ(view->activeTabIndex, 1);
  EXPECT_TRUE(driver.FindText("已连接")) << "the header's state";
  EXPECT_TRUE(driver.FindText(localName()));
  EXPECT_FALSE(driver.Find("transfer_queue")) << "local sessions have no transfer queue";
  // The typed line itself shows `hi-$((6*7))`, so `hi-42` can only come from the shell having run
  // it. `pwd` stands first, so its output is on screen by the time that text is found.
  driver.Type("pwd; echo hi-$((6*7))");
  driver.Press(Key::Enter);
  ASSERT_TRUE(settleUntil([&] { return screenOf(1).find("hi-42") != std::string::npos; }))
      << screenOf(1);
  EXPECT_NE(screenOf(1).find(home.Path().string()), std::string::npos);
}

TEST_F(Workspace, TheMenuNamesHostsByTheirOpenTabs) {
  ASSERT_TRUE(driver.ClickOn("ws_new_tab"));
  EXPECT_TRUE(driver.FindText("快速连接"));
  EXPECT_TRUE(driver.FindText("添加 SSH 主机..."));
  // With no terminal open the item offers to connect; once one is open, the same host's item
  // offers a new terminal and gives the count, here 1.
  ASSERT_TRUE(driver.ClickText("连接 " + localName()));
  ASSERT_TRUE(settleUntil([&] { return connected(1); }));
  ASSERT_TRUE(driver.ClickOn("ws_new_tab"));
  EXPECT_TRUE(driver.FindText("新建 " + localName() + " 终端 (1 已打开)"));
}

TEST_F(Workspace, ACloseButtonClosesItsTabWithoutActivatingIt) {
  for (int i = 0; i < 3; ++i) {
    openLocalFromMenu();
  }
  // Keeps the session rather than the index: closing tab 1 moves this one from index 3 to 2.
  auto third = sessionOf(3);
  ASSERT_EQ(view->activeTabIndex, 3);
  ASSERT_TRUE(driver.ClickOn("ws_tab_close_1"));
  driver.Step();
  ASSERT_EQ(view->tabs.size(), 3u);
  EXPECT_EQ(sessionOf(view->activeTabIndex), third) << "the active tab stays the active tab";
  EXPECT_FALSE(driver.Find("ws_tab_close_0")) << "the overview tab cannot be closed";
}

TEST_F(Workspace, TheOverviewTabsMenuHoldsOnlyTheClosingItems) {
  driver.RightClick(tabRect(0).Center());
  EXPECT_FALSE(driver.FindText("关闭其他标签页")) << "one tab: nothing to close";
  openLocalFromMenu();
  // Tab 1 is active now, but the menu belongs to the tab under the pointer.
  driver.RightClick(tabRect(0).Center());
  EXPECT_TRUE(driver.FindText("关闭其他标签页"));
  EXPECT_TRUE(driver.FindText("关闭右侧标签页"));
  EXPECT_FALSE(driver.FindText("复制标签页"));
  EXPECT_FALSE(driver.FindText("重命名标签页..."));
  EXPECT_FALSE(driver.FindText("关闭标签页"));
}

TEST_F(Workspace, LayoutShortcutsTileTheTabsWithBadgesAndTheActiveBorder) {
  for (int i = 0; i < 3; ++i) {
    openLocalFromMenu();
  }
  driver.Press(Key::Num2, ModAlt);
  driver.Settle(1);
  EXPECT_EQ(view->layoutMode, LayoutSplit2);
  EXPECT_TRUE(driver.FindText("左"));
  EXPECT_TRUE(driver.FindText("右"));
  // Which pane is active is read from the view, not assumed, and its key is built from that index.
  const int active = view->activePaneIndex;
  const toolkit::Rect pane = driver.Find("pane_" + std::to_string(active)).value();
  EXPECT_TRUE(driver.Paints(pane, view->theme.Accent)) << "the active pane's border";

  driver.Press(Key::Num4, ModAlt);
  driver.Settle(1);
  EXPECT_EQ(view->layoutMode, LayoutGrid4);
  // Four tabs are open, but the overview takes no pane, so the badges stop at 3.
  for (const char* badge : {"1", "2", "3"}) {
    EXPECT_TRUE(driver.FindText(badge)) << badge;
  }
  EXPECT_FALSE(driver.FindText("4")) << "three tabs leave the fourth pane empty";
  driver.Press(Key::Num1, ModAlt);
  EXPECT_EQ(view->layoutMode, LayoutSingle);
}

TEST_F(Workspace, ClickingIntoAPaneMakesItActiveAndTypingGoesThere) {
  openLocalFromMenu();
  openLocalFromMenu();
  driver.Press(Key::Num2, ModAlt);
  driver.Settle(1);
  // Later lines rely on the two panes holding exactly tabs 1 and 2, in this order.
  ASSERT_EQ(view->paneTabIndices[0], 1);
  ASSERT_EQ(view->paneTabIndices[1], 2);
  // Picks the pane that is not active, as a click into the active one would prove nothing.
  const int other = view->activePaneIndex == 0 ? 1 : 0;
  const toolkit::Rect pane = driver.Find("pane_" + std::to_string(other)).value();
  driver.Click(pane.Center());
  driver.Step();
  EXPECT_EQ(view->activePaneIndex, other);
  const int tab = view->paneTabIndices[static_cast<size_t>(other)];
  EXPECT_EQ(view->activeTabIndex, tab);
  driver.Type("echo typed-$((1+1))");
  driver.Press(Key::Enter);
  ASSERT_TRUE(settleUntil([&] { return screenOf(tab).find("typed-2") != std::string::npos; }));
  // With only tabs 1 and 2 in play, this is the other terminal, which must not have received the
  // keys.
  EXPECT_EQ(screenOf(tab == 1 ? 2 : 1).find("typed-2"), std::string::npos);
}

TEST_F(Workspace, TheHighlightSlidesToTheClickedTab) {
  openLocalFromMenu();
  openLocalFromMenu();
  driver.Settle(1);
  // Tab 2 is active until the click, so its rectangle is kept to check later that it has taken the
  // idle colour.
  const toolkit::Rect second = tabRect(2);
  driver.Click(tabRect(1).Center());
  EXPECT_EQ(view->activeTabIndex, 1);
  // The target is set at once, while the painted highlight still travels there and keeps asking
  // for frames. Once it has arrived the requests must stop, or the window would go on redrawing
  // for nothing.
  EXPECT_EQ(view->lastTabRect, tabRect(1));
  EXPECT_TRUE(driver.FrameRequested()) << "the highlight is on its way";
  driver.Settle(1);
  EXPECT_FALSE(driver.FrameRequested());
  EXPECT_TRUE(driver.Paints(tabRect(1), view->theme.Surface));
  EXPECT_TRUE(driver.Paints(second, palette.idleTabBg));
}

TEST_F(Workspace, TheRenameDialogSetsAndRestoresATitle) {
  openLocalFromMenu();
  driver.RightClick(tabRect(1).Center());
  ASSERT_TRUE(driver.ClickText("重命名标签页..."));
  driver.Step();
  EXPECT_TRUE(view->renameModalOpen);
  EXPECT_TRUE(driver.FindText("重命名标签页"));
  driver.Type("构建机");  // the field has the keyboard with its text selected
  driver.Press(Key::Enter);
  EXPECT_FALSE(view->renameModalOpen);
  EXPECT_EQ(view->tabs[1].Title, "构建机");
  EXPECT_TRUE(view->tabs[1].CustomTitle);
  driver.Step();
  EXPECT_TRUE(driver.FindText("构建机"));

  // Opens the dialog directly this time, as the way through the menu is covered above. Restoring
  // has to clear `CustomTitle` as well as put the host's name back.
  view->openRenameModal(1);
  driver.Step();
  ASSERT_TRUE(driver.ClickText("恢复默认"));
  EXPECT_FALSE(view->renameModalOpen);
  EXPECT_EQ(view->tabs[1].Title, localName());
  EXPECT_FALSE(view->tabs[1].CustomTitle);
}

TEST_F(Workspace, ADisconnectedSessionShowsTheBrokenViewThatReconnectsOrCloses) {
  openLocalFromMenu();
  driver.RightClick(tabRect(1).Center());
  ASSERT_TRUE(driver.ClickText("断开连接"));
  driver.Step();
  EXPECT_TRUE(driver.FindText("会话连接中断"));
  // Closing the view reports its exit, which usually replaces the message of the disconnect.
  EXPECT_TRUE(driver.FindText("连接已主动断开") || driver.FindText("本地终端已退出 (退出码: 129)"));
  EXPECT_TRUE(driver.FindText("已断开")) << "the header and the strip";

  driver.RightClick(tabRect(1).Center());
  EXPECT_TRUE(driver.FindText("重新连接")) << "the menu offers to reconnect";
  // The open menu carries the same label as the button in the broken view. It is closed first so
  // that the search below finds a button and not the menu item.
  driver.Press(Key::Escape);
  ASSERT_TRUE(driver.ClickOn("session_header"));  // a click on the header only focuses
  auto reconnect = driver.FindText("重新连接");
  ASSERT_TRUE(reconnect.has_value());
  driver.Click(reconnect->Center());
  ASSERT_TRUE(settleUntil([&] { return connected(1); }));

  // Breaks the session a second time to try the view's other way out, which leaves only the
  // overview tab.
  driver.RightClick(tabRect(1).Center());
  ASSERT_TRUE(driver.ClickText("断开连接"));
  driver.Step();
  ASSERT_TRUE(driver.ClickText("关闭标签页"));
  driver.Step();
  EXPECT_EQ(view->tabs.size(), 1u);
}

TEST_F(Workspace, ATypedSshCommandOpensItsOwnTabWithAPasswordElseQuickConnect) {
  openLocalFromMenu();
  // Reports a host as the shell would after an SSH command. Nothing has to answer at this address,
  // since the checks look only at which tab or dialog opens.
  auto typed = [&](std::string password) {
    model::Host host;
    host.Name = "typed";
    host.Address = "127.0.0.1";
    host.Port = 1;
    host.AuthType = std::string(model::auth_type::Password);
    host.Password = std::move(password);
    host.IsEphemeral = true;
    // The shell reports from its own thread; the tab opens on the UI thread's next frame.
    std::thread([&] { sessionOf(1)->OnSSHIntercept(host); }).join();
    EXPECT_TRUE(driver.FrameRequested());
    driver.Step();
  };
  typed("");
  EXPECT_EQ(view->tabs.size(), 2u) << "without a password nothing opens here";
  ASSERT_TRUE(view->quickConnect.quickConnectModalOpen) << "quick connect asks for the rest";
  EXPECT_EQ(view->quickConnect.quickConnectHost, "127.0.0.1");
  EXPECT_EQ(view->quickConnect.quickConnectPort, "1");
  // `typed` sets no user, so this value is a default.
  EXPECT_EQ(view->quickConnect.quickConnectUser, "root");
  // Closed by hand so that the second call starts without a dialog.
  view->quickConnect.quickConnectModalOpen = false;
  typed("secret");
  ASSERT_EQ(view->tabs.size(), 3u);
  EXPECT_EQ(view->tabs[2].Session->Host->Name, "typed");
  EXPECT_EQ(view->activeTabIndex, 2);
}

TEST_F(Workspace, TheStripOffersToExpandACollapsedSidebar) {
  EXPECT_FALSE(driver.Find("sidebar_expand"));
  // Ctrl+B folds the sidebar here because no terminal has the keyboard; a focused terminal would
  // receive the key instead.
  driver.Press(Key::B, toolkit::ModCtrl);
  driver.Step();
  ASSERT_TRUE(driver.Find("sidebar_expand"));
  // The hint appears only after the pointer has rested on the button for a while.
  driver.MoveMouse(driver.Find("sidebar_expand")->Center());
  driver.Wait(1);
  EXPECT_TRUE(driver.FindText("展开侧边栏 (Ctrl+Shift+B)"));
  ASSERT_TRUE(driver.ClickOn("sidebar_expand"));
  EXPECT_FALSE(view->sidebarCollapsed);
}

TEST_F(Workspace, AClosedSettingsDialogLeavesTheKeyboardToANewTerminal) {
  ASSERT_TRUE(driver.ClickText("偏好设置"));
  EXPECT_TRUE(view->dialogOpen());
  ASSERT_TRUE(driver.ClickText("完成"));
  EXPECT_FALSE(view->dialogOpen());
  openLocalFromMenu();
  // Typed without clicking into the terminal first: the focus must have moved there by itself.
  driver.Type("echo typed-$((2+3))");
  driver.Press(Key::Enter);
  ASSERT_TRUE(settleUntil([&] { return screenOf(1).find("typed-5") != std::string::npos; }))
      << screenOf(1);
}

TEST_F(Workspace, CtrlBReachesAFocusedTerminalAndCtrlShiftBFoldsTheSidebar) {
  openLocalFromMenu();
  // `cat -v` prints control characters visibly, so a Ctrl+B that reached the terminal can be read
  // on screen as `^B`.
  driver.Type("cat -v");
  driver.Press(Key::Enter);
  driver.Press(Key::B, toolkit::ModCtrl);
  EXPECT_FALSE(view->sidebarCollapsed);
  driver.Press(Key::B, toolkit::ModCtrl | toolkit::ModShift);
  EXPECT_TRUE(view->sidebarCollapsed);
  driver.Type("x");
  driver.Press(Key::Enter);
  auto echoed = [&] {
    const std::string screen = screenOf(1);
    // The text is expected twice, once as the terminal's echo of the input and once as printed by
    // `cat`. The second search starts one character further on so that it does not find the first
    // match again.
    const size_t first = screen.find("^Bx");
    return first != std::string::npos && screen.find("^Bx", first + 1) != std::string::npos;
  };
  ASSERT_TRUE(settleUntil(echoed)) << "the line and cat's copy of it:\n" << screenOf(1);
  // Needed besides the check above: had Ctrl+Shift+B been sent too, the line would read `^B^Bx`,
  // which still contains `^Bx`.
  EXPECT_EQ(screenOf(1).find("^B^B"), std::string::npos) << "Ctrl+Shift+B is not sent";
}

TEST_F(Workspace, AnInactivePaneWrapsItsMessageAndItsButtonsActWithoutActivatingIt) {
  openLocalFromMenu();
  openLocalFromMenu();
  driver.Type("exit 3");
  driver.Press(Key::Enter);
  ASSERT_TRUE(
      settleUntil([&] { return driver.FindText("本地终端已退出 (退出码: 3)").has_value(); }));
  driver.Press(Key::Num2, ModAlt);
  driver.Settle(1);
  // Tab 2 is the one that exited. There are two panes, 0 and 1, so subtracting from 1 gives the
  // other.
  const int brokenPane = view->paneTabIndices[0] == 2 ? 0 : 1;
  const int livePane = 1 - brokenPane;
  // The live pane is made active first, so that a button in the broken one activating its pane
  // would show.
  driver.Click(driver.Find("pane_" + std::to_string(livePane))->Center());
  ASSERT_EQ(view->activePaneIndex, livePane);

  const std::string message =
      "SSH 连接失败: 无法连接到 build-server.example.internal:22，请检查网络、防火墙和主机地址 "
      "(dial tcp: connection refused after several attempts)";
  {
    // The lock covers just the write and is gone before the next frames are drawn.
    auto s = sessionOf(2);
    std::lock_guard lock(s->mu);
    s->ErrorMsg = message;
  }
  driver.Settle(1);
  const toolkit::Rect pane = driver.Find("pane_" + std::to_string(brokenPane)).value();
  const auto shown = driver.FindText(message);
  ASSERT_TRUE(shown.has_value());
  // The rectangle spans the whole wrapped message, so its sides show that no line runs out of the
  // pane, and its height shows that there is more than one line.
  EXPECT_GE(shown->min.x, pane.min.x);
  EXPECT_LE(shown->max.x, pane.max.x);
  EXPECT_GE(shown->Height(), 24) << "the message takes two lines or more";

  // A quick click arrives with its pointer motion in one frame: first on the header's button,
  // then on the body's, each from beside it.
  for (size_t which : {size_t{0}, size_t{1}}) {
    // Looked up afresh in each round, since the buttons disappear while the session is connected.
    // Index 0 is the header's, 1 the body's.
    const std::vector<toolkit::Rect> buttons = driver.FindTexts("重新连接");
    ASSERT_EQ(buttons.size(), 2u) << "the header's and the body's";
    const toolkit::Rect button = buttons[which];
    driver.MoveMouse({button.min.x - 30, button.Center().y});
    driver.Tap(button.Center());
    EXPECT_EQ(view->activePaneIndex, livePane) << which;
    ASSERT_TRUE(settleUntil([&] { return connected(2); }));
    // Breaks the session again so that both buttons are back for the next round.
    sessionOf(2)->Disconnect();
    ASSERT_TRUE(settleUntil([&] { return driver.FindTexts("重新连接").size() == 2; }));
  }
}

}  // namespace
}  // namespace corvane::ui
