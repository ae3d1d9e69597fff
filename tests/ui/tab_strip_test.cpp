/*
 * Lays out the main view headlessly with local shells and measures the tab strip by the rectangles
 * the driver finds for widget keys. The tests open tabs through openTerminals, act with keys,
 * clicks or the wheel, let the view settle, and then compare rectangles with the strip's visible
 * room or the window. The overview tab sits at index 0, so opening n terminals in a fresh view
 * gives them indices 1 to n. Rectangles are looked up anew after an action, since scrolling moves
 * them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "headless_view.h"

namespace corvane::ui {
namespace {

using toolkit::Key;
using toolkit::ModCtrl;
using toolkit::ModShift;
using toolkit::Rect;

constexpr toolkit::Vec2 kNarrow{800, 560};

bool inside(Rect r, Rect within) {
  return r.min.x >= within.min.x && r.min.y >= within.min.y && r.max.x <= within.max.x &&
         r.max.y <= within.max.y;
}

// Compares x only, since the strip scrolls sideways. Touching edges count as apart.
bool apart(Rect a, Rect b) {
  return a.max.x <= b.min.x || b.max.x <= a.min.x;
}

// The main view in a narrow window, with more local terminals than the tab strip can show.
class TabStrip : public HeadlessView {
 protected:
  // The window rectangle starts at the origin and has the size given to the base view, so widget
  // rectangles can be compared with it directly.
  explicit TabStrip(toolkit::Vec2 size = kNarrow) : HeadlessView(size), window{{0, 0}, size} {}

  // Opens the terminals and waits until every shell runs: a loaded machine starts them slowly,
  // and a tab still connecting shows no terminal to measure.
  void openTerminals(int count) {
    for (int i = 0; i < count; ++i) {
      view->openNewLocalTerminal();
      driver.Step();
    }
    // The overview has no session and counts as ready.
    EXPECT_TRUE(settleUntil([&] {
      return std::ranges::all_of(view->tabs, [](const WorkspaceTab& tab) {
        return tab.Session == nullptr || tab.Session->isConnected();
      });
    }));
    driver.Settle();
  }

  // A missing widget is recorded as a failure and yields an empty rectangle, so the test goes on
  // and can report further keys.
  Rect find(std::string_view key) {
    auto r = driver.Find(key);
    EXPECT_TRUE(r.has_value()) << key;
    return r.value_or(Rect{});
  }

  // The widget key joins the tab's current index and its numeric type, so it names a position and
  // not a lasting tab.
  Rect tab(int i) {
    return find("ws_tab_" + std::to_string(i) + "_" +
                std::to_string(view->tabs[static_cast<size_t>(i)].Type));
  }

  // The room the tabs are shown in.
  Rect tabsView() { return find("ws_tabs"); }

  bool showsWholly(int i) { return inside(tab(i), tabsView()); }

  std::shared_ptr<session::TerminalSession> activeSession() {
    return view->tabs[static_cast<size_t>(view->activeTabIndex)].Session;
  }

  std::string screen(const session::TerminalSession& s) {
    std::lock_guard lock(s.mu);
    return s.Term ? s.Term->ScreenText() : std::string();
  }

  const Rect window;
};

// The same in windows of other sizes.
class TabStripIn : public TabStrip, public ::testing::WithParamInterface<toolkit::Vec2> {
 protected:
  TabStripIn() : TabStrip(GetParam()) {}
};

TEST_P(TabStripIn, EightTabsLeaveEveryControlInsideTheWindow) {
  openTerminals(8);
  EXPECT_FALSE(driver.FrameRequested()) << "the strip settles";
  for (std::string_view key :
       {"workspace_tab_bar", "ws_tabs", "ws_tabs_left", "ws_tabs_right", "ws_new_tab", "layout_0",
        "layout_1", "layout_2", "session_header", "status_version"}) {
    EXPECT_TRUE(inside(find(key), window)) << key;
  }
  for (int i = 1; i < static_cast<int>(view->tabs.size()); ++i) {
    const Rect close = find("ws_tab_close_" + std::to_string(i));
    EXPECT_TRUE(inside(close, tabsView()) || apart(close, tabsView()))
        << "tab " << i << ": a close button is shown whole or not at all";
    EXPECT_GE(tab(i).Width(), 100) << "tab " << i << " keeps room for its icon and close button";
  }
  EXPECT_EQ(view->activeTabIndex, 8);
  EXPECT_TRUE(showsWholly(8)) << "the new tab is scrolled into view";
  EXPECT_FALSE(showsWholly(1));

  auto s = activeSession();
  const Rect term = find("term_" + s->ID);
  EXPECT_TRUE(inside(term, window));
  // The right edge of the last column is gridX plus columns times cell width. It must not pass the
  // terminal's rectangle, or text would be laid out beyond the visible area.
  EXPECT_LE(s->Term->gridX + static_cast<float>(s->Term->laidCols) * s->Term->cellWidth, term.max.x)
      << s->Term->laidCols << " columns";
}

TEST_F(TabStrip, TheActiveTabIsScrolledIntoViewAndTheWheelAndArrowsMoveTheTabs) {
  openTerminals(8);
  // There are nine tabs and tab 8 is active. The first press wraps to 0, the ninth returns to 8
  // and the tenth ends at 0, so each tab is checked once on the way.
  for (int step = 0; step < 10; ++step) {
    driver.Press(Key::PageDown, ModCtrl);
    driver.Settle();
    EXPECT_TRUE(showsWholly(view->activeTabIndex)) << "tab " << view->activeTabIndex;
  }
  ASSERT_EQ(view->activeTabIndex, 0) << "round from the last tab to the first";

  const float first = tab(1).min.x;
  driver.Scroll(tabsView().Center(), 2);
  driver.Settle();
  EXPECT_LT(tab(1).min.x, first) << "the wheel moves the tabs";
  EXPECT_EQ(view->activeTabIndex, 0) << "without changing the active tab";

  // Stops as soon as tab 8 is wholly shown. The limit of 20 clicks turns an arrow that does
  // nothing into a failed check instead of an endless loop.
  for (int i = 0; i < 20 && !showsWholly(8); ++i) {
    ASSERT_TRUE(driver.ClickOn("ws_tabs_right"));
    driver.Settle();
  }
  EXPECT_TRUE(showsWholly(8));
  EXPECT_NEAR(tab(8).max.x, tabsView().max.x - 2, 1) << "no further than the last tab";
  for (int i = 0; i < 20 && !showsWholly(0); ++i) {
    ASSERT_TRUE(driver.ClickOn("ws_tabs_left"));
    driver.Settle();
  }
  EXPECT_NEAR(tab(0).min.x, tabsView().min.x + 2, 1) << "back at the start";

  driver.Click(tab(2).Center());
  driver.Settle();
  EXPECT_EQ(view->activeTabIndex, 2) << "a tab scrolled to still answers clicks";
}

TEST_F(TabStrip, TabsThatFitShowNoArrowsAndALongTitleIsCutWithItsWholeTitleInTheTooltip) {
  openTerminals(2);
  EXPECT_FALSE(driver.Find("ws_tabs_left"));
  EXPECT_FALSE(driver.Find("ws_tabs_right"));
  const std::string title = "生产环境数据库主节点 primary-db-01.example.internal";
  view->tabs[1].Title = title;
  // A custom title is left alone by the numbering of tabs that share a host.
  view->tabs[1].CustomTitle = true;
  driver.Step();
  driver.Settle();
  EXPECT_LE(tab(1).Width(), 220);
  const std::vector<std::string> shown = driver.Texts();
  EXPECT_TRUE(std::ranges::any_of(shown, [](const std::string& text) {
    return text.starts_with("生产环境") && text.ends_with("\xE2\x80\xA6");
  })) << ::testing::PrintToString(shown);

  driver.MoveMouse(tab(1).Center());
  // Lets the pointer rest long enough for the tooltip to show.
  driver.Wait(2);
  const std::vector<std::string> texts = driver.Texts();
  EXPECT_TRUE(std::ranges::any_of(texts, [&](const std::string& text) {
    return text.starts_with(title + "\n终端连接: ");
  })) << ::testing::PrintToString(texts);
}

TEST_F(TabStrip, CtrlWReachesTheTerminalAndClosesNoTab) {
  openTerminals(1);
  auto s = activeSession();
  ASSERT_TRUE(settleUntil([&] { return !screen(*s).empty(); }));
  driver.Type("echo one two");
  // The shell erases the last word, so "echo one two" becomes "echo one " and then "echo one
  // three". The newline in the search below leaves out the typed line, where "echo " stands before
  // "one".
  driver.Press(Key::W, ModCtrl);
  driver.Type("three");
  driver.Press(Key::Enter);
  EXPECT_TRUE(settleUntil([&] { return screen(*s).find("\none three") != std::string::npos; }))
      << screen(*s);
  EXPECT_EQ(view->tabs.size(), 2u);

  const std::filesystem::path path = home.Path() / "notes.txt";
  std::ofstream(path) << "text\n";
  sftp::FileEntry entry;
  entry.Name = "notes.txt";
  entry.Path = path.string();
  // The five bytes written above, newline included.
  entry.Size = 5;
  view->openFileInEditor(s, entry);
  auto editor = view->tabs[static_cast<size_t>(view->activeTabIndex)].Editor;
  ASSERT_TRUE(settleUntil([&] {
    std::lock_guard lock(editor->mu);
    return !editor->Loading;
  }));
  driver.Press(Key::W, ModCtrl);
  driver.Settle();
  EXPECT_EQ(view->tabs.size(), 3u) << "an editor tab stays open too";
  // The key must not have edited the text either.
  EXPECT_FALSE(editor->IsModified());

  driver.Press(Key::W, ModCtrl | ModShift);
  driver.Settle();
  EXPECT_EQ(view->tabs.size(), 2u) << "Ctrl+Shift+W closes the tab";
}

INSTANTIATE_TEST_SUITE_P(Sizes, TabStripIn,
                         ::testing::Values(kNarrow, toolkit::Vec2{1000, 700},
                                           toolkit::Vec2{1280, 800}));

}  // namespace
}  // namespace corvane::ui
