/*
 * Tests the main view from its stored settings up to its drawn sidebar. The first tests build an
 * AppView over a fresh store, or over none, and read its fields; the MainView fixture draws one in
 * a headless window and works it with keys and mouse. The theme in use is global state that
 * NewAppView sets, so tests compare colours with the current palette. The last test moves a view
 * between windows and watches which one it listens to.
 */
#include "ui/app_view.h"

#include <gtest/gtest.h>

#include <map>

#include "support/temp_home.h"
#include "toolkit/frame_driver.h"
#include "ui/icons.h"
#include "ui/logo.h"
#include "ui/theme.h"

namespace corvane::ui {
namespace {

using toolkit::Key;
using toolkit::ModCtrl;

// Writes the settings into the new app's store before handing it over, because they must be there
// when NewAppView reads them. A TempHome has to exist first, as the callers arrange.
std::unique_ptr<app::App> newApp(const std::map<std::string, std::string>& settings = {}) {
  auto app = app::App::New();
  EXPECT_TRUE(app.has_value());
  for (const auto& [key, value] : settings) {
    EXPECT_TRUE((*app)->Store->SetSetting(key, value));
  }
  return std::move(*app);
}

TEST(NewAppView, ReadsTheThreeSettingsByTheirRules) {
  struct Case {
    std::map<std::string, std::string> stored;
    std::string_view style;
    bool hidden;
    bool refresh;
  };
  // The two switches are matched exactly and lean towards their defaults: only "true" shows hidden
  // files, only "false" stops the refresh, and spellings such as TRUE, 1 or no change nothing. An
  // unknown theme style falls back to ghost_green.
  const Case cases[] = {
      {{}, "ghost_green", false, true},
      {{{"theme_style", "graphite_gray"}}, "graphite_gray", false, true},
      {{{"theme_style", "solarized"}}, "ghost_green", false, true},
      {{{"show_hidden_files", "true"}}, "ghost_green", true, true},
      {{{"show_hidden_files", "TRUE"}}, "ghost_green", false, true},
      {{{"show_hidden_files", "1"}}, "ghost_green", false, true},
      {{{"auto_refresh_files", "false"}}, "ghost_green", false, false},
      {{{"auto_refresh_files", "no"}}, "ghost_green", false, true},
      {{{"auto_refresh_files", "FALSE"}}, "ghost_green", false, true},
  };
  for (const auto& c : cases) {
    // A new home for each case keeps one case's stored settings out of the next. Being declared
    // first, it also outlives the app and the view.
    testing::TempHome home;
    auto app = newApp(c.stored);
    auto view = NewAppView(app.get());
    SCOPED_TRACE(c.stored.empty() ? "nothing stored" : c.stored.begin()->second);
    EXPECT_EQ(currentThemeStyle, c.style);
    EXPECT_EQ(view->showHiddenFiles, c.hidden);
    EXPECT_EQ(view->autoRefreshFiles, c.refresh);
    EXPECT_EQ(view->app, app.get());
  }
}

TEST(NewAppView, WithoutStorageTheDefaultsApply) {
  // Puts another style in use first, so the check proves that NewAppView applies the default
  // rather than finding it left over from an earlier test.
  ApplyTheme("terminal_cyan");
  auto view = NewAppView(nullptr);
  EXPECT_EQ(currentThemeStyle, "ghost_green");
  EXPECT_EQ(view->theme.Accent, Color::Hex(0x10B981));
  EXPECT_FALSE(view->showHiddenFiles);
  EXPECT_TRUE(view->autoRefreshFiles);
  EXPECT_FALSE(view->sidebarCollapsed);
  EXPECT_EQ(view->sidebarWidth, 240);
  EXPECT_EQ(view->sidebarTab, 0);
}

// The main view in a headless window of the program's size, over a fresh data directory.
class MainView : public ::testing::Test {
 protected:
  // Icons and logo are loaded once for the whole suite, before the first view is drawn.
  static void SetUpTestSuite() {
    ASSERT_TRUE(LoadIcons());
    ASSERT_TRUE(DecodeLogo());
  }

  void SetUp() override {
    app = newApp();
    view = NewAppView(app.get());
    driver.SetContent([this](toolkit::Frame& f) { view->View(f); });
    driver.Step();
  }

  // Takes the footer's label as the sign of the sidebar, since it is drawn only while the sidebar
  // is open.
  bool SidebarShown() { return driver.FindText("偏好设置").has_value(); }
  // Drags the splitter's divider so that the sidebar becomes `width` wide.
  void DragSidebarTo(float width) {
    // Both ends sit half a pixel into the divider, so the width changes by exactly the distance
    // dragged. The start is read from the view, which makes the helper work from whatever width
    // the last case left.
    driver.Drag({view->sidebarWidth + 0.5f, 300}, {width + 0.5f, 300});
  }

  testing::TempHome home;
  std::unique_ptr<app::App> app;
  // Declared after the app it points to, and so destroyed before it.
  std::unique_ptr<AppView> view;
  toolkit::FrameDriver driver{{1120, 720}};
};

TEST_F(MainView, ShowsTheSidebarFrameTheWorkspaceAndTheStatusBar) {
  EXPECT_TRUE(driver.FindText("Corvane"));
  EXPECT_TRUE(driver.FindText("主机 (1)")) << "the local terminal counts";
  EXPECT_TRUE(driver.FindText("文件"));
  EXPECT_TRUE(driver.FindText("偏好设置"));
  EXPECT_TRUE(driver.Paints({{0, 100}, {240, 600}}, palette.sidebarBg));
  // The status bar takes the bottom 26 of the 720 pixels.
  EXPECT_TRUE(driver.Paints({{0, 694}, {1120, 720}}, palette.sidebarBg)) << "status bar";
  EXPECT_EQ(driver.FindText("偏好设置")->min.y > 650, true) << "the footer sits at the bottom";
}

TEST_F(MainView, CtrlShiftBOrCtrlBWithoutATerminalCollapsesAndRestoresByTheWidthRule) {
  struct Case {
    float dragged;
    float restored;
    unsigned chord;
  };
  const unsigned ctrlShift = ModCtrl | toolkit::ModShift;
  // Widths of 300 and 180 come back as they were, while 150 is too narrow to restore and comes
  // back as 240. Both chords go through the same steps.
  for (Case c : {Case{300, 300, ctrlShift}, Case{180, 180, ModCtrl}, Case{150, 240, ctrlShift}}) {
    DragSidebarTo(c.dragged);
    ASSERT_EQ(view->sidebarWidth, c.dragged);
    driver.Press(Key::B, c.chord);
    EXPECT_TRUE(view->sidebarCollapsed);
    // The key press has already flipped the state; this frame redraws the view without the
    // sidebar.
    driver.Step();
    EXPECT_FALSE(SidebarShown());
    driver.Press(Key::B, c.chord);
    EXPECT_FALSE(view->sidebarCollapsed);
    EXPECT_EQ(view->sidebarWidth, c.restored) << c.dragged;
    driver.Step();
    EXPECT_TRUE(SidebarShown());
  }
  driver.Press(Key::B);
  EXPECT_FALSE(view->sidebarCollapsed) << "B alone is only a letter";
}

TEST_F(MainView, TheHeaderButtonsCollapseAndExplainThemselves) {
  auto collapse = driver.Find("sidebar_tab_segmented").value();
  // The button is located from the segmented switch below it: 14 pixels in from the switch's right
  // edge and 20 above its top.
  const toolkit::Vec2 button{collapse.max.x - 14, collapse.min.y - 20};
  driver.MoveMouse(button);
  // The tooltip needs the pointer to rest for a while before it shows.
  driver.Wait(1);
  EXPECT_TRUE(driver.FindText("折叠侧边栏 (Ctrl+Shift+B)"));
  driver.Click(button);
  EXPECT_TRUE(view->sidebarCollapsed);
}

TEST_F(MainView, TheSegmentedSwitchSelectsFilesAndItsPillSlidesThere) {
  // Both label positions are taken before the click and used again afterwards, so the switch must
  // recolour its labels without moving them.
  const toolkit::Rect hosts = driver.FindText("主机 (1)").value();
  const toolkit::Rect files = driver.FindText("文件").value();
  EXPECT_TRUE(driver.Paints(hosts, view->theme.Text));
  EXPECT_TRUE(driver.Paints(files, palette.ghostText));

  driver.ClickText("文件");
  EXPECT_EQ(view->sidebarTab, 1);
  EXPECT_TRUE(driver.FrameRequested()) << "the pill is on its way";
  driver.Settle();
  EXPECT_FALSE(driver.FrameRequested());
  EXPECT_TRUE(driver.Paints(files, view->theme.Text));
  EXPECT_TRUE(driver.Paints(hosts, palette.ghostText));

  driver.ClickText("主机 (1)");
  EXPECT_EQ(view->sidebarTab, 0);
}

TEST(AttachWindow, FollowsTheFocusOfTheLastWindowAttachedOnly) {
  auto view = NewAppView(nullptr);
  toolkit::FrameDriver first;
  toolkit::FrameDriver second;
  view->AttachWindow(&first.Window());
  first.Focus(false);
  EXPECT_FALSE(view->windowFocused);
  view->AttachWindow(&second.Window());
  // Must have no effect: the view still holds the false it got from this window before the second
  // was attached.
  first.Focus(true);
  EXPECT_FALSE(view->windowFocused) << "the first window's listeners are gone";
  second.Focus(true);
  EXPECT_TRUE(view->windowFocused);
  EXPECT_EQ(view->window, &second.Window());
  // Detaching keeps the last known focus, so the view still counts as focused although the second
  // window then loses it.
  view->AttachWindow(nullptr);
  second.Focus(false);
  EXPECT_TRUE(view->windowFocused);
  EXPECT_EQ(view->window, nullptr);
}

}  // namespace
}  // namespace corvane::ui
