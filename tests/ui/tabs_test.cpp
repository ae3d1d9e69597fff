/*
 * Exercises the tab list of AppView without drawing it: opening, closing, moving, renaming and
 * duplicating tabs, and how panes, focus and sessions follow. Tabs are referred to by index, with
 * the overview at 0, so removing or inserting one shifts the numbers held in the pane slots and
 * the active tab. Some tests build tabs with addTabs and write the view's fields directly to reach
 * an exact start state; others open hosts that run a local shell, where connection state matters.
 * Session text is read through helpers that take the session's lock.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ostream>
#include <thread>

#include "support/temp_home.h"
#include "support/wait.h"
#include "ui/app_view.h"

namespace corvane::ui {
namespace {

using namespace std::chrono_literals;
using Slots = std::array<int, 4>;

// The local auth type with "sh" lets a session connect without a network. Tabs belong to one host
// by its ID, so tests pass equal IDs for shared hosts and an empty one for a host that has no
// identity.
std::shared_ptr<const model::Host> localHost(const std::string& id, const std::string& name) {
  auto host = std::make_shared<model::Host>();
  host->ID = id;
  host->Name = name;
  host->AuthType = model::auth_type::Local;
  host->ShellType = "sh";
  return host;
}

std::string errorOf(const session::TerminalSession& s) {
  std::lock_guard lock(s.mu);
  return s.ErrorMsg;
}

std::string sessionTitle(const session::TerminalSession& s) {
  std::lock_guard lock(s.mu);
  return s.Title;
}

std::vector<std::string> titles(const AppView& v) {
  std::vector<std::string> out;
  for (const WorkspaceTab& tab : v.tabs) {
    out.push_back(tab.Title);
  }
  return out;
}

// Appends tabs after the overview tab: 'T' a terminal tab of its own host with a session that
// is never started, 'E' an editor tab of the latest terminal tab's session.
void addTabs(AppView& v, std::string_view kinds) {
  // Tabs are pushed straight into the list, so the active tab, the panes and the numbering stay as
  // they were. The size before the push is the index the new tab gets: in a fresh view the first
  // 'T' becomes "host 1" with ID "h1". An 'E' takes the session of the tab before it, so it needs
  // a terminal or editor tab there.
  for (char kind : kinds) {
    WorkspaceTab tab;
    if (kind == 'E') {
      tab.Type = TabTypeEditor;
      tab.Title = "file.txt";
      tab.Session = v.tabs.back().Session;
    } else {
      std::string n = std::to_string(v.tabs.size());
      tab.Type = TabTypeTerminal;
      tab.Title = "host " + n;
      tab.Session = session::NewTerminalSession(localHost("h" + n, tab.Title));
    }
    v.tabs.push_back(tab);
  }
}

class TabsTest : public ::testing::Test {
 protected:
  // Writing to a shell that has already gone would otherwise raise SIGPIPE and end the whole test
  // process.
  void SetUp() override { std::signal(SIGPIPE, SIG_IGN); }
  void TearDown() override { view.CloseAll(); }

  // Declared before the view, so the temporary home exists when the view is built and outlasts it.
  testing::TempHome home;
  AppView view;
};

// Where the panes stand: the slots, the active pane and the active tab.
struct Panes {
  Slots slots;
  int pane;
  int tab;
  bool operator==(const Panes&) const = default;
};

// Slots 0 to 3, then the active pane and the active tab.
Panes at(int s0, int s1, int s2, int s3, int pane, int tab) {
  return {{s0, s1, s2, s3}, pane, tab};
}

// Lets a failed comparison print the slots, pane and tab instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Panes& p) {
  return os << "slots " << ::testing::PrintToString(p.slots) << ", pane " << p.pane << ", tab "
            << p.tab;
}

enum class Op {
  Layout,
  Switch,
  Pane,
  Rebalance,
  Removed,
  EmptyList,
  Close,
  CloseRight,
  Others,
  Neighbour,
  MoveActive
};

// The meaning of arg depends on the operation: a layout value, a tab index, a pane index, or a
// step of -1 or 1 for Neighbour and MoveActive. Rebalance and EmptyList ignore it.
void apply(AppView& v, Op op, int arg) {
  switch (op) {
    case Op::Layout:
      return v.SetLayoutMode(static_cast<WorkspaceLayoutMode>(arg));
    case Op::Switch:
      return v.switchActivePaneToTab(arg);
    case Op::Pane:
      return v.setActivePane(arg);
    case Op::Rebalance:
      return v.rebalancePanes();
    // Only the slots are adjusted here: the list must already lack the tab, while slots and active
    // tab still use the old numbers. With 2 removed, slots 1, 2, 3, 4 become 1, empty, 2, 3, then
    // are refilled and sorted to 1, 2, 3, empty.
    case Op::Removed:
      return v.onTabRemoved(arg);
    // Clearing drops the overview too, so sanitizePanes has to put it back.
    case Op::EmptyList:
      v.tabs.clear();
      return v.sanitizePanes();
    case Op::Close:
      return v.closeTab(arg);
    case Op::CloseRight:
      return v.closeTabsToRight(arg);
    case Op::Others:
      return v.closeOtherTabs(arg);
    case Op::Neighbour:
      return v.showNeighbourTab(arg);
    case Op::MoveActive:
      v.moveTab(v.activeTabIndex, arg);
      return;
  }
}

TEST_F(TabsTest, PaneSlotsActivePaneAndActiveTabFollowEachOperation) {
  // The kinds string is what addTabs appends after the overview, so "TTT" makes indices 0 to 3.
  // The start state need not be consistent: some rows begin with duplicate slots, indices past the
  // list or an active pane outside the layout.
  struct Case {
    const char* name;
    std::string_view kinds;
    WorkspaceLayoutMode layout;
    Panes start;
    Op op;
    int arg;
    Panes want;
  };
  // In split and grid layouts a rebalance drops duplicate and out-of-range slots, fills the gaps
  // with the lowest tabs not shown and sorts the result; the active pane then follows its tab.
  // With five terminals, slots 5, 5, 9, -1 keep one 5, gain 1, 2 and 3, and end as 1, 2, 3, 5.
  // Pane 0 held tab 5, so pane 3 becomes active. Slots beyond the layout may keep old values, as
  // in the split row that ends with 2, 3.
  const Case cases[] = {
      {"overview only, grid", "", LayoutSingle, at(0, 1, 2, 3, 0, 0), Op::Layout, LayoutGrid4,
       at(-1, -1, -1, -1, 0, 0)},
      {"grid with two tabs", "TT", LayoutSingle, at(1, 1, 2, 3, 0, 1), Op::Layout, LayoutGrid4,
       at(1, 2, -1, -1, 0, 1)},
      {"split from the overview activates tab 1", "TTT", LayoutSingle, at(0, 1, 2, 3, 0, 0),
       Op::Layout, LayoutSplit2, at(1, 2, 2, 3, 0, 1)},
      {"switch to a tab in another pane", "TTT", LayoutSplit2, at(1, 2, -1, -1, 0, 1), Op::Switch,
       2, at(1, 2, -1, -1, 1, 2)},
      {"switch replaces the active pane's tab, unsorted", "TTT", LayoutSplit2,
       at(1, 2, -1, -1, 0, 1), Op::Switch, 3, at(3, 2, -1, -1, 0, 3)},
      {"switch fills the active pane, not the first", "TTTT", LayoutGrid4, at(1, 2, 3, -1, 2, 3),
       Op::Switch, 4, at(1, 2, 4, -1, 2, 4)},
      {"switch to the overview keeps the panes", "TTT", LayoutSplit2, at(1, 2, -1, -1, 1, 2),
       Op::Switch, 0, at(1, 2, -1, -1, 1, 0)},
      {"switch out of range is the overview", "TT", LayoutSingle, at(2, 1, 2, 3, 0, 2), Op::Switch,
       9, at(2, 1, 2, 3, 0, 0)},
      {"switch in single sets slot 0", "TTT", LayoutSingle, at(1, 1, 2, 3, 0, 1), Op::Switch, 3,
       at(3, 1, 2, 3, 0, 3)},
      {"switch with the active pane out of range", "TTT", LayoutSplit2, at(1, 2, -1, -1, 3, 1),
       Op::Switch, 3, at(3, 2, -1, -1, 0, 3)},
      {"activate a pane", "TT", LayoutSplit2, at(1, 2, -1, -1, 0, 1), Op::Pane, 1,
       at(1, 2, -1, -1, 1, 2)},
      {"activate an empty pane", "T", LayoutSplit2, at(1, -1, -1, -1, 0, 1), Op::Pane, 1,
       at(1, -1, -1, -1, 1, 1)},
      {"a pane beyond the layout", "TT", LayoutSplit2, at(1, 2, -1, -1, 0, 1), Op::Pane, 2,
       at(1, 2, -1, -1, 0, 1)},
      {"the active pane's tab wins", "TTT", LayoutSplit2, at(1, 3, -1, -1, 1, 2), Op::Rebalance, 0,
       at(1, 3, -1, -1, 1, 3)},
      {"duplicates and strays are refilled and sorted", "TTTTT", LayoutGrid4, at(5, 5, 9, -1, 0, 1),
       Op::Rebalance, 0, at(1, 2, 3, 5, 3, 5)},
      {"an out-of-range active pane counts as pane 0", "TT", LayoutSplit2, at(2, 1, -1, -1, 3, 1),
       Op::Rebalance, 0, at(1, 2, -1, -1, 1, 2)},
      {"single leaves the slots alone", "TT", LayoutSingle, at(7, 7, -1, 0, 0, 1), Op::Rebalance, 0,
       at(7, 7, -1, 0, 0, 1)},
      {"a removed tab's pane is refilled", "TTT", LayoutGrid4, at(1, 2, 3, 4, 3, 4), Op::Removed, 2,
       at(1, 2, 3, -1, 2, 3)},
      {"an empty list becomes the overview", "", LayoutSplit2, at(1, 2, -1, -1, 0, 1),
       Op::EmptyList, 0, at(-1, -1, -1, -1, 0, 0)},
      {"six tabs: closing tab 1 takes its editor tab", "TETTT", LayoutSplit2,
       at(3, 4, -1, -1, 1, 4), Op::Close, 1, at(1, 2, -1, -1, 1, 2)},
      {"single: closing left of the active tab", "TTT", LayoutSingle, at(2, 1, 2, 3, 0, 2),
       Op::Close, 1, at(1, -1, 1, 2, 0, 2)},
      {"closing to the right of the panes", "TTTT", LayoutSplit2, at(3, 4, -1, -1, 1, 4),
       Op::CloseRight, 2, at(1, 2, -1, -1, 1, 2)},
      {"closing the others", "TTTT", LayoutGrid4, at(1, 2, 3, 4, 2, 3), Op::Others, 3,
       at(1, -1, -1, -1, 0, 1)},
      {"next from the last tab is the overview", "TT", LayoutSingle, at(2, 1, 2, 3, 0, 2),
       Op::Neighbour, 1, at(2, 1, 2, 3, 0, 0)},
      {"previous from the overview is the last tab", "TT", LayoutSingle, at(1, 1, 2, 3, 0, 0),
       Op::Neighbour, -1, at(2, 1, 2, 3, 0, 2)},
      {"next goes to the pane that shows it", "TTT", LayoutSplit2, at(1, 2, -1, -1, 0, 1),
       Op::Neighbour, 1, at(1, 2, -1, -1, 1, 2)},
      {"a moved tab stays active", "TTT", LayoutSingle, at(2, 1, 2, 3, 0, 2), Op::MoveActive, -1,
       at(1, 2, 1, 3, 0, 1)},
      {"a tab moved past the other pane's takes that pane", "TTT", LayoutSplit2,
       at(1, 2, -1, -1, 0, 1), Op::MoveActive, 1, at(1, 2, -1, -1, 1, 2)},
      {"a tab moved past a hidden tab keeps its pane", "TTT", LayoutSplit2, at(1, 2, -1, -1, 1, 2),
       Op::MoveActive, 1, at(1, 3, -1, -1, 1, 3)},
      {"grid: moving left swaps panes with the tab passed", "TTTT", LayoutGrid4,
       at(1, 2, 3, 4, 2, 3), Op::MoveActive, -1, at(1, 2, 3, 4, 1, 2)},
      {"the first tab does not pass the overview", "TT", LayoutSingle, at(1, 1, 2, 3, 0, 1),
       Op::MoveActive, -1, at(1, 1, 2, 3, 0, 1)},
      {"the last tab does not wrap", "TT", LayoutSingle, at(2, 1, 2, 3, 0, 2), Op::MoveActive, 1,
       at(2, 1, 2, 3, 0, 2)},
      {"the overview does not move", "TT", LayoutSingle, at(1, 1, 2, 3, 0, 0), Op::MoveActive, 1,
       at(1, 1, 2, 3, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh view for each row keeps one operation's result out of the next. The fields are set
    // after addTabs and without the view's own methods, which might correct the start state.
    AppView v;
    addTabs(v, c.kinds);
    v.layoutMode = c.layout;
    v.paneTabIndices = c.start.slots;
    v.activePaneIndex = c.start.pane;
    v.activeTabIndex = c.start.tab;
    apply(v, c.op, c.arg);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((Panes{v.paneTabIndices, v.activePaneIndex, v.activeTabIndex}), c.want);
    ASSERT_FALSE(v.tabs.empty());
    EXPECT_EQ(v.tabs[0].Type, TabTypeOverview);
    EXPECT_EQ(v.tabs[0].Title, "概览");
  }
}

TEST_F(TabsTest, PaneLabelsNameThePaneShowingATab) {
  struct Case {
    WorkspaceLayoutMode layout;
    int activeTab;
    std::vector<std::pair<std::string, int>> labels;  // of tabs 0 to 4
  };
  // Each pair is the label and the pane index, with -1 for a tab that has no pane. The slots are
  // 1, 2, 3, 4 throughout, but a split shows only the first two, so tabs 3 and 4 get no label
  // there. With the overview active, or in the single layout, no tab has one.
  const Case cases[] = {
      {LayoutSplit2, 1, {{"", -1}, {"左", 0}, {"右", 1}, {"", -1}, {"", -1}}},
      {LayoutGrid4, 3, {{"", -1}, {"1", 0}, {"2", 1}, {"3", 2}, {"4", 3}}},
      {LayoutGrid4, 0, {{"", -1}, {"", -1}, {"", -1}, {"", -1}, {"", -1}}},
      {LayoutSingle, 1, {{"", -1}, {"", -1}, {"", -1}, {"", -1}, {"", -1}}},
  };
  addTabs(view, "TTTT");
  view.paneTabIndices = {1, 2, 3, 4};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "layout " << c.layout << ", active " << c.activeTab);
    view.layoutMode = c.layout;
    view.activeTabIndex = c.activeTab;
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(view.getTabPanePositionLabel(i), c.labels[i]) << "tab " << i;
    }
  }
}

TEST_F(TabsTest, TabsOfOneHostAreNumberedAndRenumberedOnClose) {
  auto host = localHost("a", "web");
  for (int i = 0; i < 3; ++i) {
    view.openNewHostSession(host);
  }
  EXPECT_EQ(titles(view), (std::vector<std::string>{"概览", "web (1)", "web (2)", "web (3)"}));
  EXPECT_EQ(sessionTitle(*view.tabs[3].Session), "web (3)");
  EXPECT_EQ(view.activeTabIndex, 3);

  // Removing "web (2)" moves "web (3)" to index 2, where it takes the freed number. The session's
  // own title has to change along with the tab's.
  view.closeTab(2);
  EXPECT_EQ(titles(view), (std::vector<std::string>{"概览", "web (1)", "web (2)"}));
  EXPECT_EQ(sessionTitle(*view.tabs[2].Session), "web (2)");
  // A host with one tab left shows its plain name, without a number.
  view.closeTab(2);
  EXPECT_EQ(titles(view), (std::vector<std::string>{"概览", "web"}));
  EXPECT_EQ(sessionTitle(*view.tabs[1].Session), "web");
}

TEST_F(TabsTest, ACustomTitleKeepsItsNumberAndARenameToTheDefaultRestoresNumbering) {
  auto host = localHost("a", "web");
  for (int i = 0; i < 3; ++i) {
    view.openNewHostSession(host);
  }
  // The input starts with the title as shown, number included, while the default is the host's
  // bare name. Saving compares against that default to tell a custom title from a reset.
  view.openRenameModal(2);
  EXPECT_TRUE(view.renameModalOpen);
  EXPECT_EQ(view.renameInput, "web (2)");
  EXPECT_EQ(view.renameDefault, "web");
  // Surrounding blanks and tabs are trimmed before the title is stored.
  view.renameInput = "  db shell \t";
  view.saveRenameTab();
  EXPECT_FALSE(view.renameModalOpen);
  EXPECT_TRUE(view.tabs[2].CustomTitle);
  EXPECT_EQ(sessionTitle(*view.tabs[2].Session), "db shell");

  // The renamed tab still counts as the second of its host, so the third keeps "web (3)" and the
  // new one gets 4 rather than 2.
  view.openNewHostSession(host);
  EXPECT_EQ(titles(view),
            (std::vector<std::string>{"概览", "web (1)", "db shell", "web (3)", "web (4)"}));

  // After trimming, each input is either empty or equal to the default, and both mean a return to
  // the numbered title. The custom state is set again on each round, as the previous save has
  // cleared it.
  for (const char* input : {"", "   ", "web", " web "}) {
    SCOPED_TRACE(input);
    view.tabs[2].Title = "db shell";
    view.tabs[2].CustomTitle = true;
    view.openRenameModal(2);
    view.renameInput = input;
    view.saveRenameTab();
    EXPECT_FALSE(view.tabs[2].CustomTitle);
    EXPECT_EQ(view.tabs[2].Title, "web (2)");
    EXPECT_EQ(sessionTitle(*view.tabs[2].Session), "web (2)");
  }
}

TEST_F(TabsTest, RestoringTheDefaultOfAHostWithoutAnIdGivesItsName) {
  // Without an ID there is nothing to match other tabs by, so the restored title is the bare name.
  view.openNewHostSession(localHost("", "typed"));
  view.openRenameModal(1);
  view.renameInput = "custom";
  view.saveRenameTab();
  ASSERT_EQ(view.tabs[1].Title, "custom");
  view.openRenameModal(1);
  view.renameInput = "";
  view.saveRenameTab();
  EXPECT_FALSE(view.tabs[1].CustomTitle);
  EXPECT_EQ(view.tabs[1].Title, "typed");
  EXPECT_EQ(sessionTitle(*view.tabs[1].Session), "typed");
}

TEST_F(TabsTest, RenamingTheOverviewOrAVanishedTabDoesNothing) {
  addTabs(view, "T");
  view.openRenameModal(0);
  EXPECT_FALSE(view.renameModalOpen);
  // The dialog is opened while tab 1 exists, and the tab is closed before saving. Saving must then
  // close the dialog without touching whatever the stored index would point at.
  view.openRenameModal(1);
  view.renameInput = "x";
  view.closeTab(1);
  view.saveRenameTab();
  EXPECT_FALSE(view.renameModalOpen);
  EXPECT_EQ(titles(view), std::vector<std::string>{"概览"});
}

TEST_F(TabsTest, HostsTakeTheLowestFreeColourAndTabsOfOneHostShareIt) {
  // Nine different IDs against eight colours: tabs 1 to 8 get colours 0 to 7, and the ninth host
  // starts again at 0. The equal names do not matter.
  for (int i = 0; i < 9; ++i) {
    view.openNewHostSession(localHost("h" + std::to_string(i), "host"));
  }
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(view.tabs[i + 1].Session->ColorIndex, i);
  }
  EXPECT_EQ(view.tabs[9].Session->ColorIndex, 0) << "all eight in use";

  // This is a new host object with a known ID, so the colour is matched by ID and not by pointer.
  view.openNewHostSession(localHost("h3", "host"));
  EXPECT_EQ(view.tabs[10].Session->ColorIndex, 3);

  view.closeTab(3);  // h2, the only user of colour 2
  view.openNewHostSession(localHost("new", "host"));
  EXPECT_EQ(view.tabs.back().Session->ColorIndex, 2);
}

// The third call finds a tab with the ID "a" and activates it instead of adding one. It still
// counts as a use, which moves "a" ahead of "b" in the recent list.
TEST_F(TabsTest, OpeningAHostAgainActivatesItsFirstTab) {
  auto a = localHost("a", "A");
  view.openHostSession(a);
  view.openHostSession(localHost("b", "B"));
  view.openHostSession(a);
  EXPECT_EQ(view.tabs.size(), 3u);
  EXPECT_EQ(view.activeTabIndex, 1);
  EXPECT_EQ(view.recentHostIDs, (std::vector<std::string>{"a", "b"}));
}

TEST_F(TabsTest, TheLocalTerminalIsTheAppsLocalHostElseAnUnsavedOne) {
  // With no app set, the view makes up a host of its own. The second call finds its tab and adds
  // none, whereas openNewLocalTerminal adds one each time and so brings in the numbers.
  view.openLocalTerminal();
  view.openLocalTerminal();
  ASSERT_EQ(view.tabs.size(), 2u);
  const model::Host& fallback = *view.tabs[1].Session->Host;
  EXPECT_EQ(fallback.ID, "local");
  EXPECT_EQ(fallback.Name, "本地终端");
  EXPECT_EQ(fallback.Address, "localhost");
  EXPECT_EQ(fallback.AuthType, "local");
  view.openNewLocalTerminal();
  EXPECT_EQ(titles(view), (std::vector<std::string>{"概览", "本地终端 (1)", "本地终端 (2)"}));
  view.CloseAll();

  // The app is created before the view that is given its pointer, so it is destroyed after that
  // view.
  auto app = app::App::New();
  ASSERT_TRUE(app.has_value());
  AppView withApp;
  withApp.app = app->get();
  withApp.openLocalTerminal();
  ASSERT_EQ(withApp.tabs.size(), 2u);
  auto stored = std::ranges::find_if((*app)->Hosts, [](auto& h) { return model::IsLocal(*h); });
  ASSERT_NE(stored, (*app)->Hosts.end());
  // Compares pointers: the session must use the stored host itself, not an equal one.
  EXPECT_EQ(withApp.tabs[1].Session->Host.get(), stored->get());
  withApp.CloseAll();
}

TEST_F(TabsTest, ClosingATerminalTabDisconnectsItAndTakesItsEditorTabs) {
  view.openNewHostSession(localHost("a", "A"));
  auto closed = view.tabs[1].Session;
  // The list is now the overview, A at 1, its editor at 2, another terminal at 3 and that one's
  // editor at 4.
  addTabs(view, "ETE");
  auto kept = view.tabs[3].Session;
  view.layoutMode = LayoutSplit2;
  view.paneTabIndices = {3, 4, -1, -1};
  view.activePaneIndex = 0;
  view.activeTabIndex = 3;
  // The session must really be connected first, or finding it disconnected later would prove
  // nothing.
  ASSERT_TRUE(testing::WaitFor([&] { return closed->isConnected(); })) << errorOf(*closed);

  // Index 0 is the overview and 5 is one past the last tab; both calls are ignored.
  view.closeTab(0);
  view.closeTab(5);
  EXPECT_EQ(view.tabs.size(), 5u);

  // Takes tabs 1 and 2 together, so the old 3 and 4 become 1 and 2 in the list, in the slots and
  // in the active tab.
  view.closeTab(1);
  EXPECT_FALSE(closed->isConnected());
  EXPECT_EQ(errorOf(*closed), "连接已主动断开");
  ASSERT_EQ(view.tabs.size(), 3u);
  EXPECT_EQ(view.tabs[1].Session, kept);
  EXPECT_EQ(view.tabs[2].Type, TabTypeEditor);
  EXPECT_EQ(view.tabs[2].Session, kept);
  EXPECT_EQ(view.paneTabIndices, (Slots{1, 2, -1, -1}));
  EXPECT_EQ(view.activeTabIndex, 1);
  EXPECT_TRUE(view.focusPending);
}

TEST_F(TabsTest, ClosingAnEditorTabLeavesItsSessionConnected) {
  view.openNewHostSession(localHost("a", "A"));
  addTabs(view, "E");
  auto s = view.tabs[1].Session;
  ASSERT_TRUE(testing::WaitFor([&] { return s->isConnected(); })) << errorOf(*s);
  // Only the terminal tab owns the connection in this sense: an editor borrows the session, and
  // closing it must leave the shell running.
  view.closeTab(2);
  EXPECT_EQ(view.tabs.size(), 2u);
  EXPECT_TRUE(s->isConnected());
}

TEST_F(TabsTest, ClosingTheOthersFromTheOverviewLeavesOnlyTheOverview) {
  view.openNewHostSession(localHost("a", "A"));
  view.openNewHostSession(localHost("b", "B"));
  auto a = view.tabs[1].Session;
  auto b = view.tabs[2].Session;
  // The overview is the tab to keep, so both sessions end, whether or not they had finished
  // connecting. It has no terminal or editor to type into, hence no focus request.
  view.closeOtherTabs(0);
  EXPECT_EQ(titles(view), std::vector<std::string>{"概览"});
  EXPECT_EQ(view.activeTabIndex, 0);
  EXPECT_FALSE(view.focusPending);
  EXPECT_EQ(errorOf(*a), "连接已主动断开");
  EXPECT_EQ(errorOf(*b), "连接已主动断开");
}

TEST_F(TabsTest, ClosingTheOthersKeepsOneTabAndASessionItShares) {
  auto web = localHost("w", "web");
  view.openNewHostSession(web);
  view.openNewHostSession(web);
  addTabs(view, "E");
  view.openNewHostSession(localHost("b", "B"));
  auto first = view.tabs[1].Session;
  auto shared = view.tabs[2].Session;
  auto other = view.tabs[4].Session;
  ASSERT_TRUE(testing::WaitFor([&] { return shared->isConnected(); })) << errorOf(*shared);

  // Tab 3 is the editor on the second web session. That session's terminal tab goes, but the
  // session must live on because the kept editor still uses it; the other two are disconnected.
  view.closeOtherTabs(3);
  ASSERT_EQ(view.tabs.size(), 2u);
  EXPECT_EQ(view.tabs[1].Type, TabTypeEditor);
  EXPECT_EQ(view.activeTabIndex, 1);
  EXPECT_TRUE(shared->isConnected());
  EXPECT_EQ(errorOf(*first), "连接已主动断开");
  EXPECT_EQ(errorOf(*other), "连接已主动断开");

  view.CloseAll();
  EXPECT_EQ(errorOf(*shared), "连接已主动断开") << "the kept editor's session closes with all";
}

TEST_F(TabsTest, ClosingTheOthersRenumbersTheKeptHostTab) {
  auto web = localHost("w", "web");
  view.openNewHostSession(web);
  view.openNewHostSession(web);
  view.closeOtherTabs(2);
  EXPECT_EQ(titles(view), (std::vector<std::string>{"概览", "web"}));
}

TEST_F(TabsTest, ClosingToTheRightCutsTheListAndRenumbers) {
  auto web = localHost("w", "web");
  view.openNewHostSession(web);
  view.openNewHostSession(localHost("b", "B"));
  view.openNewHostSession(web);
  auto b = view.tabs[2].Session;
  auto web2 = view.tabs[3].Session;

  // Nothing lies to the right of the last tab, and a negative index is ignored.
  view.closeTabsToRight(3);
  view.closeTabsToRight(-1);
  EXPECT_EQ(view.tabs.size(), 4u);

  // The active tab 3 is among those removed, so tab 1 becomes active. It is also the last one of
  // its host and loses its number.
  view.closeTabsToRight(1);
  EXPECT_EQ(titles(view), (std::vector<std::string>{"概览", "web"}));
  EXPECT_EQ(view.activeTabIndex, 1);
  EXPECT_EQ(errorOf(*b), "连接已主动断开");
  EXPECT_EQ(errorOf(*web2), "连接已主动断开");
}

// Copying a tab inserts a new session on the same host directly behind it. With source 1, the copy
// takes index 2 and the old tab 2 moves to 3, so slots pointing past the source must shift too.
// The active pane has to show the copy even if it held another tab before.
TEST_F(TabsTest, ADuplicateLandsAfterItsSourceAndBecomesActiveInEveryLayout) {
  struct Case {
    WorkspaceLayoutMode layout;
    Slots slots;
    int pane;
    int source;
  };
  const Case cases[] = {
      {LayoutSingle, {1, 1, 2, 3}, 0, 1}, {LayoutSplit2, {1, 2, -1, -1}, 0, 1},
      {LayoutGrid4, {1, 2, 3, -1}, 2, 1}, {LayoutSplit2, {2, 3, -1, -1}, 1, 3},
      {LayoutGrid4, {1, 2, 3, -1}, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "layout " << c.layout << ", source " << c.source);
    AppView v;
    addTabs(v, "TTT");
    v.layoutMode = c.layout;
    v.paneTabIndices = c.slots;
    v.activePaneIndex = c.pane;
    v.activeTabIndex = c.slots[c.pane];
    auto source = v.tabs[c.source].Session;
    // Source 3 is the last of the four tabs and has no neighbour to follow.
    auto next = c.source + 1 < 4 ? v.tabs[c.source + 1].Session : nullptr;

    v.duplicateTab(c.source);
    ASSERT_EQ(v.tabs.size(), 5u);
    // A reference into the tab list, which must not grow or shrink while it is in use.
    const WorkspaceTab& copy = v.tabs[c.source + 1];
    EXPECT_NE(copy.Session, source);
    EXPECT_EQ(copy.Session->Host, source->Host);
    EXPECT_EQ(copy.Session->ColorIndex, source->ColorIndex);
    if (next != nullptr) {
      EXPECT_EQ(v.tabs[c.source + 2].Session, next);
    }
    EXPECT_EQ(v.activeTabIndex, c.source + 1);
    EXPECT_EQ(v.paneTabIndices[v.activePaneIndex], c.source + 1);
    std::string name = source->Host->Name;
    EXPECT_EQ(v.tabs[c.source].Title, name + " (1)");
    EXPECT_EQ(copy.Title, name + " (2)");
    EXPECT_TRUE(v.focusPending);
    // The fixture's TearDown closes only its own view, so this one is closed here.
    v.CloseAll();
  }
}

TEST_F(TabsTest, TheOverviewAndEditorRecordsAreNotDuplicated) {
  // The list is the overview, a terminal and an editor. Index 3 lies past its end, so the last
  // call also checks the range.
  addTabs(view, "TE");
  view.duplicateTab(0);
  view.duplicateTab(2);
  view.duplicateTab(3);
  EXPECT_EQ(view.tabs.size(), 3u);
}

TEST_F(TabsTest, TheActiveSessionFollowsTheActivePaneThenTheActiveTab) {
  struct Case {
    const char* name;
    std::string_view kinds;
    WorkspaceLayoutMode layout;
    Slots slots;
    int pane;
    int tab;
    int want;  // tab whose session is the answer; -1 none
  };
  // With the overview active, the first terminal's session is the answer, whatever the active pane
  // holds. Otherwise a split asks the active pane first, so pane 1 holding tab 2 beats active tab
  // 1, and an empty pane falls back to the active tab. The single layout goes by the active tab
  // alone. An editor tab answers with the session it borrows, which in "TET" is that of tab 1.
  const Case cases[] = {
      {"no terminal tab", "", LayoutSingle, {0, 1, 2, 3}, 0, 0, -1},
      {"overview active", "TT", LayoutSingle, {1, 1, 2, 3}, 0, 0, 1},
      {"overview active, split", "TT", LayoutSplit2, {1, 2, -1, -1}, 1, 0, 1},
      {"two panes", "TT", LayoutSplit2, {1, 2, -1, -1}, 1, 1, 2},
      {"an empty active pane", "TT", LayoutSplit2, {1, -1, -1, -1}, 1, 2, 2},
      {"an editor tab of a session", "TET", LayoutSingle, {2, 1, 2, 3}, 0, 2, 1},
      {"single ignores the slots", "TT", LayoutSingle, {1, 1, 2, 3}, 0, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppView v;
    addTabs(v, c.kinds);
    v.layoutMode = c.layout;
    v.paneTabIndices = c.slots;
    v.activePaneIndex = c.pane;
    v.activeTabIndex = c.tab;
    EXPECT_EQ(v.getActiveSession(), c.want < 0 ? nullptr : v.tabs[c.want].Session);
  }
}

// A request is raised when the active tab, or the pane in a split, differs from what the last call
// saw. The flag is cleared before most calls, because switching tabs may set it as well and would
// hide whether handOverFocus did.
TEST_F(TabsTest, FocusIsHandedOverWhenTheActiveTabOrPaneChanges) {
  addTabs(view, "TT");
  view.activeTabIndex = 1;
  view.handOverFocus();
  EXPECT_TRUE(view.focusPending);

  view.focusPending = false;
  view.handOverFocus();
  EXPECT_FALSE(view.focusPending) << "same tab: no new request";

  view.activePaneIndex = 1;
  view.handOverFocus();
  EXPECT_FALSE(view.focusPending) << "the pane does not count in the single layout";

  view.switchActivePaneToTab(2);
  view.focusPending = false;
  view.handOverFocus();
  EXPECT_TRUE(view.focusPending);

  // The split shows tabs 1 and 2 with tab 2's pane active, so choosing pane 0 changes both pane
  // and tab.
  view.SetLayoutMode(LayoutSplit2);
  view.setActivePane(0);
  view.focusPending = false;
  view.handOverFocus();
  EXPECT_TRUE(view.focusPending);

  // The overview takes no focus, so the pending request is dropped and the remembered key is
  // cleared. Without that, going back to tab 1 would look like no change and leave it without
  // focus.
  view.switchActivePaneToTab(0);
  view.handOverFocus();
  EXPECT_FALSE(view.focusPending);
  EXPECT_EQ(view.lastFocusedTabKey, std::nullopt);
  view.switchActivePaneToTab(1);
  view.focusPending = false;
  view.handOverFocus();
  EXPECT_TRUE(view.focusPending) << "from the overview back to the same tab";
}

TEST_F(TabsTest, RecentHostsAreNewestFirstAtMostSixWithoutDuplicates) {
  // Seven hosts exceed the limit of six, so h1 drops out and h7 to h2 remain. Recording h3 again
  // moves it to the front instead of adding it twice, and the empty ID is ignored.
  for (int i = 1; i <= 7; ++i) {
    view.recordRecentHost("h" + std::to_string(i));
  }
  view.recordRecentHost("h3");
  view.recordRecentHost("");
  EXPECT_EQ(view.recentHostIDs, (std::vector<std::string>{"h3", "h7", "h6", "h5", "h4", "h2"}));
}

}  // namespace
}  // namespace corvane::ui
