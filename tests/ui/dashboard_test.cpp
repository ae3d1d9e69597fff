/*
 * Checks the start page shown in tab 0: which hosts it lists and in what order, what its cards,
 * rows and empty panes open, and what the status bar and about box say. The ordering rule is
 * tested directly on made-up ids; the other tests draw the view through a headless driver, click
 * elements by key or text, and then read the view's tabs and panes. After changing the view, a
 * test steps the driver before it looks for text or rows, since those come from a drawn frame.
 */
#include "ui/dashboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/app_view.h"
#include "ui/headless_view.h"
#include "ui/icons.h"
#include "ui/logo.h"
#include "ui/theme.h"

namespace corvane::ui {
namespace {

using toolkit::Rect;

// Makes hosts h1 to h<count> in that order with nothing but the ID set; a count of 0 gives an
// empty list.
std::vector<std::shared_ptr<model::Host>> savedHosts(int count) {
  std::vector<std::shared_ptr<model::Host>> hosts;
  for (int i = 1; i <= count; ++i) {
    auto h = std::make_shared<model::Host>();
    h->ID = "h" + std::to_string(i);
    hosts.push_back(h);
  }
  return hosts;
}

std::vector<std::string> idsOf(const std::vector<std::shared_ptr<model::Host>>& hosts) {
  std::vector<std::string> ids;
  for (const auto& h : hosts) {
    ids.push_back(h->ID);
  }
  return ids;
}

// Recent ids come first in the order given, then the remaining saved hosts in saved order until
// four are listed. With h4 and h2 recent of five saved, h1 and h3 fill the list and h5 stays out.
// Four limits the filling, not the recent hosts: five or six of them are all listed.
TEST(RecentDashboardHosts, RecentSavedHostsFirstThenSavedOnesUpToFour) {
  struct Case {
    std::vector<std::string> recent;
    int saved;
    std::vector<std::string> listed;
  };
  const Case cases[] = {
      {{"h4", "h2"}, 5, {"h4", "h2", "h1", "h3"}},
      {{"h5", "h4", "h3", "h2", "h1"}, 5, {"h5", "h4", "h3", "h2", "h1"}},
      {{"quick", "h3", "deleted"}, 5, {"h3", "h1", "h2", "h4"}},  // unsaved ids are skipped
      {{"h6", "h5", "h4", "h3", "h2", "h1"}, 7, {"h6", "h5", "h4", "h3", "h2", "h1"}},
      {{}, 2, {"h1", "h2"}},
      {{"h1"}, 0, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(idsOf(recentDashboardHosts(c.recent, savedHosts(c.saved))), c.listed)
        << c.recent.size() << " recent of " << c.saved;
  }
}

// The main view over a data directory with the local terminal and seven saved hosts that log in
// to a closed port: opening one starts a session that fails at once.
class Dashboard : public HeadlessView {
 protected:
  // The hosts go through the store and ReloadData, so app->Hosts holds loaded hosts and not the
  // objects built here.
  void SetUp() override {
    HeadlessView::SetUp();
    for (int i = 1; i <= 7; ++i) {
      model::Host h;
      h.ID = "h" + std::to_string(i);
      h.Name = "服务器 " + std::to_string(i);
      h.Address = "127.0.0.1";
      h.Port = 1;
      h.Username = "root";
      h.AuthType = std::string(model::auth_type::Password);
      h.SortOrder = i;
      ASSERT_TRUE(app->Store->SaveHost(h));
    }
    ASSERT_TRUE(app->ReloadData());
    driver.Step();
    driver.Step();
  }

  // Returns null for an unknown id. The tests pass ids that SetUp saved, or the local host's, and
  // use the result unchecked.
  std::shared_ptr<model::Host> host(const std::string& id) {
    auto found = std::ranges::find_if(app->Hosts, [&](const auto& h) { return h->ID == id; });
    return found != app->Hosts.end() ? *found : nullptr;
  }

  // The hosts the dashboard lists, top to bottom.
  std::vector<std::string> recentRows() {
    // Rows are sorted by their top edge, so the result tells the drawn order and not the order of
    // app->Hosts. A host without a row is left out.
    std::vector<std::pair<float, std::string>> rows;
    for (const auto& h : app->Hosts) {
      if (auto r = driver.Find("recent_" + h->ID)) {
        rows.emplace_back(r->min.y, h->ID);
      }
    }
    std::ranges::sort(rows);
    std::vector<std::string> ids;
    for (const auto& row : rows) {
      ids.push_back(row.second);
    }
    return ids;
  }

  // Opens the menu of the element with this key and chooses an item; the sidebar lists the
  // hosts' names too.
  bool chooseFromMenu(std::string_view key, std::string_view label) {
    // Taken before the click, so that text already on screen can be told from the menu's items.
    const std::vector<Rect> before = driver.FindTexts(label);
    if (!driver.ClickOn(key)) {
      return false;
    }
    std::vector<Rect> items = driver.FindTexts(label);
    // The menus open over the content area; the sidebar lists the same names.
    std::erase_if(items, [&](Rect r) {
      // Comparing with the earlier rectangles works for text that stayed in place; the sidebar
      // test also drops names there that moved.
      return std::ranges::find(before, r) != before.end() || r.min.x < view->sidebarWidth;
    });
    if (items.empty()) {
      return false;
    }
    driver.Click(items.front().Center());
    return true;
  }

  // Appends a terminal tab whose session is never started.
  void addTerminalTab(const std::string& hostID) {
    // Pushes straight into view->tabs, so the active tab and the panes stay as they were until the
    // test changes them.
    WorkspaceTab tab;
    tab.Type = TabTypeTerminal;
    tab.Title = hostID;
    tab.Session = session::NewTerminalSession(host(hostID));
    view->tabs.push_back(tab);
  }
};

TEST_F(Dashboard, ShowsTheCardsAndTheSavedHostsBeforeAnyIsOpened) {
  EXPECT_TRUE(driver.FindText("Corvane 启动台"));
  EXPECT_TRUE(driver.Find("quick_action_快速连接"));
  EXPECT_TRUE(driver.Find("quick_action_添加 SSH 主机"));
  EXPECT_TRUE(driver.Find("quick_action_本地终端"));
  EXPECT_TRUE(driver.FindText("最近连接"));
  // With nothing opened yet, the four rows are simply the first four hosts: the local terminal,
  // then h1 to h3.
  const std::string local = app->Hosts.front()->ID;
  EXPECT_EQ(recentRows(), (std::vector<std::string>{local, "h1", "h2", "h3"}));
  EXPECT_TRUE(driver.FindText("本地终端")) << "the local host's detail";
  EXPECT_TRUE(driver.FindText("root@127.0.0.1:1"));
}

TEST_F(Dashboard, SevenOpenedHostsLeaveTheLastSixNewestFirst) {
  for (int i = 1; i <= 7; ++i) {
    view->openHostSession(host("h" + std::to_string(i)));
  }
  // An opened host's tab becomes the active one, so the dashboard must be brought back before its
  // rows can be read.
  view->switchActivePaneToTab(0);
  driver.Step();
  EXPECT_EQ(recentRows(), (std::vector<std::string>{"h7", "h6", "h5", "h4", "h3", "h2"}));
  view->openHostSession(host("h4"));
  view->switchActivePaneToTab(0);
  driver.Step();
  // h4 moves from fourth place to the front. It was already among the six, so h2 is not pushed
  // out.
  EXPECT_EQ(recentRows(), (std::vector<std::string>{"h4", "h7", "h6", "h5", "h3", "h2"}));
  EXPECT_EQ(view->tabs.size(), 8u) << "opening h4 again activated its tab";
}

TEST_F(Dashboard, ARecentRowConnectsOnHoverAndOpensOnDoubleClick) {
  const Rect row = driver.Find("recent_h1").value();
  // The row's buttons are looked for after the pointer rests on it and another frame is built.
  driver.MoveMouse(row.Center());
  driver.Step();
  EXPECT_TRUE(driver.FindText("编辑")) << "shown, but the host form is not there yet";
  ASSERT_TRUE(driver.ClickOn("recent_connect_h1"));
  ASSERT_EQ(view->tabs.size(), 2u);
  EXPECT_EQ(view->tabs[1].Session->Host->ID, "h1");

  view->switchActivePaneToTab(0);
  driver.Step();
  driver.DoubleClick(driver.Find("recent_h1")->Center());
  EXPECT_EQ(view->tabs.size(), 2u) << "the open tab is activated";
  EXPECT_EQ(view->activeTabIndex, 1);
}

TEST_F(Dashboard, OnlyTheLocalTerminalCardActsSoFar) {
  ASSERT_TRUE(driver.ClickOn("quick_action_快速连接"));
  ASSERT_TRUE(driver.ClickOn("quick_action_添加 SSH 主机"));
  EXPECT_FALSE(view->dialogOpen());
  // The one tab is the dashboard itself: the first two cards take the click but open neither a tab
  // nor a dialog.
  EXPECT_EQ(view->tabs.size(), 1u);
  ASSERT_TRUE(driver.ClickOn("quick_action_本地终端"));
  ASSERT_EQ(view->tabs.size(), 2u);
  EXPECT_TRUE(model::IsLocal(*view->tabs[1].Session->Host));
}

// Runs without the fixture, so it loads the icons and the logo itself and gives the view a null
// app.
TEST(DashboardWithoutHosts, ShowsTheEmptyState) {
  ASSERT_TRUE(LoadIcons());
  ASSERT_TRUE(DecodeLogo());
  auto view = NewAppView(nullptr);
  toolkit::FrameDriver driver{{1120, 720}};
  // The callback holds view by reference; view is declared before the driver and so outlives it.
  driver.SetContent([&](toolkit::Frame& f) { view->View(f); });
  driver.Step();
  driver.Step();
  EXPECT_TRUE(driver.FindText("暂无连接记录"));
  EXPECT_TRUE(driver.Find("dashboard_no_recent"));
}

TEST_F(Dashboard, AnEmptyPanesButtonsOpenInThatPane) {
  addTerminalTab("h1");
  view->SetLayoutMode(LayoutGrid4);
  driver.Step();
  driver.Step();
  ASSERT_EQ(view->activePaneIndex, 0);
  EXPECT_TRUE(driver.FindText("分屏窗格 3"));
  EXPECT_TRUE(driver.FindText("分屏窗格 4"));
  EXPECT_FALSE(driver.FindText("分屏窗格 1")) << "pane 1 shows its tab";

  // Keys and indices count panes from 0 while the captions count from 1, so this button belongs to
  // the pane captioned 3.
  ASSERT_TRUE(driver.ClickOn("empty_pane_local_2"));
  ASSERT_EQ(view->tabs.size(), 3u);
  EXPECT_TRUE(model::IsLocal(*view->tabs[2].Session->Host));
  EXPECT_EQ(view->activePaneIndex, 2);
  EXPECT_EQ(view->paneTabIndices[2], 2);
  EXPECT_EQ(view->paneTabIndices[0], 1) << "the pane that was active keeps its tab";

  driver.Step();
  ASSERT_TRUE(chooseFromMenu("empty_pane_hosts_3", "服务器 5"));
  ASSERT_EQ(view->tabs.size(), 4u);
  EXPECT_EQ(view->tabs[3].Session->Host->ID, "h5");
  EXPECT_EQ(view->activePaneIndex, 3);
  EXPECT_EQ(view->paneTabIndices[3], 3);
}

TEST_F(Dashboard, TheStatusBarCountsTerminalTabsAndNamesTheActiveServer) {
  const std::string ip = view->statusBar.localIP;
  ASSERT_FALSE(ip.empty());
  EXPECT_TRUE(driver.FindText("服务就绪"));
  EXPECT_TRUE(driver.FindText("IP: " + ip));

  addTerminalTab(app->Hosts.front()->ID);  // the local terminal
  addTerminalTab("h1");
  addTerminalTab("h2");
  WorkspaceTab editor;
  editor.Type = TabTypeEditor;
  editor.Title = "notes.txt";
  // The editor shares h1's session. Counting each tab that has a session would give 4; the status
  // bar must say 3.
  editor.Session = view->tabs[2].Session;
  view->tabs.push_back(editor);
  view->switchActivePaneToTab(1);
  driver.Step();
  EXPECT_TRUE(driver.FindText("服务就绪 · 活跃会话 (3)")) << "terminal tabs only, connected or not";
  EXPECT_TRUE(driver.FindText("IP: " + ip)) << "the local terminal names no server";
  view->tabs[2].Session->Disconnect();
  driver.Step();
  EXPECT_TRUE(driver.FindText("服务就绪 · 活跃会话 (2)")) << "an ended session is active no more";

  // Tab 3 is h2, a remote host, so its address now stands beside the local one.
  view->switchActivePaneToTab(3);
  driver.Step();
  EXPECT_TRUE(driver.FindText("节点: 127.0.0.1 | 本机: " + ip));
}

TEST_F(Dashboard, TheBrandAndTheVersionButtonOpenTheAboutBox) {
  EXPECT_TRUE(driver.FindText("Corvane v0.4.6"));
  ASSERT_TRUE(driver.ClickOn("sidebar_brand"));
  EXPECT_TRUE(view->aboutModalOpen);
  EXPECT_TRUE(view->dialogOpen());
  driver.Step();
  EXPECT_TRUE(driver.FindText("版本 0.4.6"));
  EXPECT_TRUE(driver.FindText("libvterm"));
  EXPECT_TRUE(driver.FindText("Dear ImGui"));
  ASSERT_TRUE(driver.ClickOn("about_ok"));
  EXPECT_FALSE(view->aboutModalOpen);

  // Builds a frame without the about box before the status bar is clicked.
  driver.Step();
  ASSERT_TRUE(driver.ClickOn("status_version"));
  EXPECT_TRUE(view->aboutModalOpen);
  driver.Press(toolkit::Key::Escape);
  EXPECT_FALSE(view->aboutModalOpen);
}

}  // namespace
}  // namespace corvane::ui
