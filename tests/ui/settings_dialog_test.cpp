/*
 * Changes settings through the dialog and checks that they reach the view and the open sessions at
 * once, are stored, and are still in force after a restart. restart replaces the view but keeps
 * the app and its store, so what the new view holds comes from what was saved. The last test skips
 * the dialog and writes texts straight to the store, to see how a new view reads them.
 */
#include <gtest/gtest.h>

#include "headless_view.h"
#include "ui/theme.h"

namespace corvane::ui {
namespace {

class SettingsDialog : public HeadlessView {
 protected:
  void open() {
    ASSERT_TRUE(driver.ClickText("偏好设置"));
    driver.Settle();
    ASSERT_TRUE(view->settingsModalOpen);
  }
  // Clicks a switch found by its accessible name, which must name the switch itself.
  bool clickNamedSwitch(std::string_view name, std::string_view key) {
    const std::optional<toolkit::Rect> named = driver.FindNamed(name);
    // Both lookups must give the same rectangle. A name that sits on a surrounding row or a label
    // fails here, even if a click on its centre would have worked.
    if (!named || named != driver.Find(key)) {
      return false;
    }
    driver.Click(named->Center());
    return true;
  }
  // The view as a restart builds it, over the same data directory.
  void restart() {
    // The old view closes its sessions before it is replaced, and the new one must be attached to
    // the driver's window before a frame is drawn.
    view->CloseAll();
    view = NewAppView(app.get());
    view->AttachWindow(&driver.Window());
    driver.Step();
    driver.Settle();
  }
};

TEST_F(SettingsDialog, ThemeCardsSwitchTheWindowAndAreRemembered) {
  open();
  EXPECT_TRUE(driver.FindText("个性化外观主题与文件浏览偏好"));
  EXPECT_EQ(driver.FindTexts("使用中").size(), 1u);
  EXPECT_TRUE(driver.Find("theme_card_ghost_green"));

  ASSERT_TRUE(driver.ClickOn("theme_card_terminal_cyan"));
  driver.Settle();
  EXPECT_EQ(currentThemeStyle, "terminal_cyan");
  EXPECT_EQ(view->theme.Accent, ApplyTheme("terminal_cyan").Accent);
  EXPECT_EQ(app->Store->GetSetting("theme_style", ""), "terminal_cyan");
  ASSERT_TRUE(driver.ClickOn("theme_card_terminal_cyan"));  // the current one: nothing moves
  EXPECT_EQ(currentThemeStyle, "terminal_cyan");

  ASSERT_TRUE(driver.ClickOn("settings_close"));
  EXPECT_FALSE(view->settingsModalOpen);
  restart();
  EXPECT_EQ(currentThemeStyle, "terminal_cyan");
}

TEST_F(SettingsDialog, FileSettingsReachEveryOpenSessionAndTheDialogReopensOnAppearance) {
  // Sessions are opened before any switch is clicked, so the loops below check that running
  // sessions are updated, not that new ones start with the new value.
  view->openLocalTerminal();
  view->openNewLocalTerminal();
  open();
  ASSERT_TRUE(driver.ClickOn("settings-tabs_1"));
  ASSERT_TRUE(clickNamedSwitch("显示隐藏文件开关", "setting-show-hidden-files"));
  EXPECT_TRUE(view->showHiddenFiles);
  for (const auto& tab : view->tabs) {
    // A tab need not have a session; where there is one, its flags are read under its lock.
    if (tab.Session) {
      std::lock_guard lock(tab.Session->mu);
      EXPECT_TRUE(tab.Session->ShowHidden);
    }
  }
  EXPECT_EQ(app->Store->GetSetting("show_hidden_files", ""), "true");

  // The click toggles, so the starting state is asserted first; from on, one click must give off.
  ASSERT_TRUE(view->autoRefreshFiles);
  ASSERT_TRUE(clickNamedSwitch("自动刷新文件列表开关", "setting-auto-refresh-files"));
  EXPECT_FALSE(view->autoRefreshFiles);
  EXPECT_EQ(app->Store->GetSetting("auto_refresh_files", ""), "false");

  ASSERT_TRUE(view->followTerminalDir);
  ASSERT_TRUE(clickNamedSwitch("文件面板跟随终端目录开关", "setting-follow-terminal-dir"));
  EXPECT_FALSE(view->followTerminalDir);
  for (const auto& tab : view->tabs) {
    if (tab.Session) {
      std::lock_guard lock(tab.Session->mu);
      EXPECT_FALSE(tab.Session->FollowShellDir);
    }
  }
  EXPECT_EQ(app->Store->GetSetting("follow_terminal_dir", ""), "false");

  ASSERT_TRUE(view->returnToShellDir);
  ASSERT_TRUE(clickNamedSwitch("重连后回到原目录开关", "setting-return-to-shell-dir"));
  for (const auto& tab : view->tabs) {
    if (tab.Session) {
      std::lock_guard lock(tab.Session->mu);
      EXPECT_FALSE(tab.Session->ReturnToShellDir);
    }
  }
  restart();
  EXPECT_FALSE(view->followTerminalDir);
  EXPECT_FALSE(view->returnToShellDir);
  open();
  // The dialog is closed while on the second tab, so finding tab 0 afterwards shows that opening
  // it resets the tab.
  ASSERT_TRUE(driver.ClickOn("settings-tabs_1"));

  ASSERT_TRUE(driver.ClickText("完成"));
  open();
  EXPECT_EQ(view->settingsTab, 0);
  EXPECT_TRUE(driver.FindText("外观主题 (Theme)"));
}

TEST_F(SettingsDialog, StoredTextsReadAsTheirExactValuesOnly) {
  struct Case {
    std::string theme, hidden, autoRefresh;
    std::string currentTheme;
    bool showHidden, refresh;
  };
  // Matching is exact, including case: "TRUE" does not turn hidden files on, and "FALSE" does not
  // turn auto refresh off. A value that is not recognised gives the default, which is ghost_green
  // for the theme, off for hidden files and on for auto refresh.
  const Case cases[] = {
      {"graphite_gray", "true", "false", "graphite_gray", true, false},
      {"no-such-style", "TRUE", "", "ghost_green", false, true},
      {"", "yes", "FALSE", "ghost_green", false, true},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(app->Store->SetSetting("theme_style", c.theme));
    ASSERT_TRUE(app->Store->SetSetting("show_hidden_files", c.hidden));
    ASSERT_TRUE(app->Store->SetSetting("auto_refresh_files", c.autoRefresh));
    // The stored texts take effect when a view is built, so each case needs a new one.
    restart();
    EXPECT_EQ(currentThemeStyle, c.currentTheme) << c.theme;
    EXPECT_EQ(view->showHiddenFiles, c.showHidden) << c.hidden;
    EXPECT_EQ(view->autoRefreshFiles, c.refresh) << c.autoRefresh;
  }
  open();
  EXPECT_EQ(driver.FindTexts("使用中").size(), 1u);
  // The last case fell back to ghost_green, so that card must carry the accent although the stored
  // text does not name it.
  EXPECT_TRUE(driver.Paints(*driver.Find("theme_card_ghost_green"), view->theme.Accent));
}

}  // namespace
}  // namespace corvane::ui
