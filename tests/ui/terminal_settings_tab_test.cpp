/*
 * Clicks and types through the settings dialog of a headless main view and compares three places:
 * what the dialog shows, what the settings store holds, and what a view rebuilt over the same
 * store loads. The fixture helpers build on one another, and the dialog has to be opened with
 * open() before the scrollback field can be filled. The last two tests go on to real local shells,
 * where a new scrollback limit must spare a terminal that is already open, while copy on select
 * and the right button must reach it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "headless_view.h"

namespace corvane::ui {
namespace {

using toolkit::Key;
using toolkit::ModCtrl;

// The settings dialog on its terminal tab, over a fresh data directory.
class TerminalSettingsTab : public HeadlessView {
 protected:
  // A failed ASSERT leaves only this helper, not the test that called it, so the calling test
  // still runs on.
  void open() {
    ASSERT_TRUE(driver.ClickText("偏好设置"));
    driver.Settle();
    ASSERT_TRUE(view->settingsModalOpen);
    ASSERT_TRUE(driver.ClickOn("settings-tabs_2"));
    driver.Settle();
  }
  // The view as a restart builds it, over the same data directory.
  void restart() {
    // The old view is closed before it is replaced. app with its Store and the driver's window
    // outlive it, and the window has to be attached to the new view before anything can be drawn
    // or clicked.
    view->CloseAll();
    view = NewAppView(app.get());
    view->AttachWindow(&driver.Window());
    driver.Step();
    driver.Settle();
  }
  // Selects and deletes the old content first, so the text replaces it instead of being added to
  // it. An empty text leaves an empty field, which one of the cases below relies on.
  void replaceScrollback(std::string_view text) {
    ASSERT_TRUE(driver.ClickOn("terminal-scrollback"));
    driver.Press(Key::A, ModCtrl);
    driver.Press(Key::Backspace);
    driver.Type(text);
    driver.Settle();
  }
  // The fallback tells a key that was never written from one stored as an empty string; the font
  // family is stored as an empty string for the carried font.
  std::string stored(const std::string& key) { return app->Store->GetSetting(key, "<unset>"); }

  std::shared_ptr<session::TerminalSession> openTerminal() {
    view->openNewLocalTerminal();
    auto s = view->tabs.back().Session;
    // Connected is not enough: the shell's first output must be on screen too, or typing could
    // begin before it is ready. EXPECT is used because ASSERT cannot return from a function with a
    // result.
    EXPECT_TRUE(settleUntil([&] { return s->isConnected() && !screenOf(s).empty(); }));
    driver.Settle();
    return s;
  }
  // The mutex guards the pointer while it is read; the returned shared_ptr then keeps the terminal
  // alive after the lock is released.
  static std::shared_ptr<toolkit::terminal::View> termOf(
      const std::shared_ptr<session::TerminalSession>& s) {
    std::lock_guard lock(s->mu);
    return s->Term;
  }
  // A session without a terminal yet gives an empty string, which openTerminal() takes as not
  // ready.
  static std::string screenOf(const std::shared_ptr<session::TerminalSession>& s) {
    auto t = termOf(s);
    return t ? t->ScreenText() : std::string();
  }
  // The middle of a cell of the terminal as last drawn.
  static toolkit::Vec2 cell(const toolkit::terminal::View& term, int row, int col) {
    // With cells 8 wide, column 2 gives gridX + 20, the middle of the span from 16 to 24.
    return {term.gridX + (col + 0.5f) * term.cellWidth,
            term.gridY + (row + 0.5f) * term.cellHeight};
  }
};

TEST_F(TerminalSettingsTab, EveryFieldIsStoredAtOnceAndComesBackAfterARestart) {
  open();
  EXPECT_TRUE(driver.FindText(kBuiltinFontName)) << "the carried font until another is chosen";
  EXPECT_TRUE(driver.FindText("对之后新开的终端生效"));
  struct Case {
    std::string_view click;
    std::string key;
    std::string value;
  };
  // One click on each control, so a value here is the default moved once: the size goes from 13 to
  // 14, and a switch stored as false was on before.
  const Case cases[] = {
      {"terminal-font-size-up", "terminal_font_size", "14"},
      {"terminal-cursor-style_2", "terminal_cursor_style", "bar"},
      {"terminal-cursor-blink", "terminal_cursor_blink", "false"},
      {"terminal-bell-flash", "terminal_bell_flash", "false"},
      {"terminal-bell-tab-mark", "terminal_bell_tab_mark", "false"},
      {"terminal-bell-urgent", "terminal_bell_urgent", "false"},
      {"terminal-copy-on-select", "terminal_copy_on_select", "true"},
      {"terminal-right-button_1", "terminal_right_button", "paste"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(driver.ClickOn(c.click)) << c.click;
    driver.Settle();
    // Read while the dialog is still open, so a value that waited for 完成 to be saved would fail
    // here.
    EXPECT_EQ(stored(c.key), c.value) << c.click;
  }
  replaceScrollback("250000");
  EXPECT_EQ(stored("terminal_scrollback_lines"), "250000");

  ASSERT_TRUE(driver.ClickOn("terminal-font-family"));
  // The list of families may fill after the picker opens, so its second entry is waited for. Entry
  // 0 is the carried font, chosen at the end of the test.
  ASSERT_TRUE(settleUntil([&] { return driver.Find("terminal-font-family_1").has_value(); }))
      << "no monospace family listed by fontconfig";
  ASSERT_TRUE(driver.ClickOn("terminal-font-family_1"));
  driver.Settle();
  EXPECT_FALSE(view->terminalSettings.fontFamily.empty());
  EXPECT_EQ(stored("terminal_font_family"), view->terminalSettings.fontFamily);
  EXPECT_TRUE(driver.FindText(view->terminalSettings.fontFamily)) << "the picker names the choice";

  ASSERT_TRUE(driver.ClickText("完成"));
  EXPECT_FALSE(view->settingsModalOpen);
  // A copy, because restart() replaces the view that holds these settings. The reference below is
  // taken from the new view.
  const TerminalSettings chosen = view->terminalSettings;
  restart();
  const TerminalSettings& kept = view->terminalSettings;
  EXPECT_EQ(kept.fontFamily, chosen.fontFamily);
  EXPECT_EQ(kept.scrollbackLines, 250000);
  EXPECT_EQ(kept.cursorStyle, CursorStyle::Bar);
  EXPECT_FALSE(kept.cursorBlink);
  EXPECT_FALSE(kept.bellFlash || kept.bellTabMark || kept.bellUrgent);
  EXPECT_TRUE(kept.copyOnSelect);
  EXPECT_EQ(kept.rightButton, RightButtonAction::Paste);
  EXPECT_EQ(view->terminalFontSize, 14);

  open();
  EXPECT_TRUE(driver.FindText(kept.fontFamily)) << "the tab shows the kept choice";
  ASSERT_TRUE(driver.ClickOn("terminal-font-family"));
  driver.Settle();
  ASSERT_TRUE(driver.ClickOn("terminal-font-family_0"));
  driver.Settle();
  // The key stays in the store with an empty value; a removed key would read "<unset>".
  EXPECT_EQ(stored("terminal_font_family"), "") << "back to the carried font";
}

TEST_F(TerminalSettingsTab, ScrollbackTakesOnlyWholeNumbersWithinBounds) {
  open();
  struct Case {
    std::string_view typed;
    std::string kept;  // the stored value afterwards
    bool complaint;
  };
  // The order matters, since a refused text leaves the last accepted number in the store. Nothing
  // is stored until "100"; the empty text then keeps 100, and "-5000" keeps 1000000.
  const Case cases[] = {
      {"99", "<unset>", true},    {"1000001", "<unset>", true},
      {"12x", "<unset>", true},   {"100", "100", false},
      {"", "100", true},          {"1000000", "1000000", false},
      {"-5000", "1000000", true},
  };
  for (const Case& c : cases) {
    replaceScrollback(c.typed);
    EXPECT_EQ(stored("terminal_scrollback_lines"), c.kept) << c.typed;
    EXPECT_EQ(driver.FindText("请输入 100 到 1000000 之间的整数").has_value(), c.complaint)
        << c.typed;
  }
  ASSERT_TRUE(driver.ClickText("完成"));
  // The last text typed was the refused "-5000", so reopening has to drop both that text and its
  // complaint.
  open();
  EXPECT_EQ(view->terminalSettingsTab.scrollbackText, "1000000")
      << "the field reopens with the kept number";
  EXPECT_FALSE(driver.FindText("请输入 100 到 1000000 之间的整数"));

  // Escape undoes the typing in progress and closes the dialog; what shows is what is kept.
  replaceScrollback("5000");
  driver.Press(Key::Escape);
  driver.Settle();
  EXPECT_FALSE(view->settingsModalOpen);
  open();
  // Compared with the store and not with a number: field and store must agree, whichever value was
  // kept.
  EXPECT_EQ(view->terminalSettingsTab.scrollbackText, stored("terminal_scrollback_lines"));
}

TEST_F(TerminalSettingsTab, StoredValuesOutOfRangeOrUnreadableLoadAsDefaults) {
  struct Case {
    std::string key;
    std::string value;
  };
  // Near misses: 99 and 1000001 lie one outside the bounds, and "5000 " has a trailing space. "0"
  // read as false would turn off a flash that is on by default, and "1" read as true would turn on
  // a copy that is off.
  const Case cases[] = {
      {"terminal_scrollback_lines", "99"},
      {"terminal_scrollback_lines", "1000001"},
      {"terminal_scrollback_lines", "5000 "},
      {"terminal_scrollback_lines", "-1"},
      {"terminal_cursor_style", "beam"},
      {"terminal_cursor_blink", "yes"},
      {"terminal_bell_flash", "0"},
      {"terminal_bell_tab_mark", "FALSE"},
      {"terminal_bell_urgent", ""},
      {"terminal_copy_on_select", "1"},
      {"terminal_right_button", "Paste"},
      {"terminal_font_size", "49"},
      {"terminal_font_size", "5"},
  };
  const TerminalSettings defaults;
  for (const Case& c : cases) {
    ASSERT_TRUE(app->Store->SetSetting(c.key, c.value));
    restart();
    const TerminalSettings& s = view->terminalSettings;
    // The whole set is compared for each bad value, so one that disturbed a neighbouring setting
    // would show as well.
    EXPECT_EQ(s.scrollbackLines, defaults.scrollbackLines) << c.key << "=" << c.value;
    EXPECT_EQ(s.cursorStyle, defaults.cursorStyle) << c.key << "=" << c.value;
    EXPECT_EQ(s.cursorBlink, defaults.cursorBlink) << c.key << "=" << c.value;
    EXPECT_EQ(s.bellFlash, defaults.bellFlash) << c.key << "=" << c.value;
    EXPECT_EQ(s.bellTabMark, defaults.bellTabMark) << c.key << "=" << c.value;
    EXPECT_EQ(s.bellUrgent, defaults.bellUrgent) << c.key << "=" << c.value;
    EXPECT_EQ(s.copyOnSelect, defaults.copyOnSelect) << c.key << "=" << c.value;
    EXPECT_EQ(s.rightButton, defaults.rightButton) << c.key << "=" << c.value;
    EXPECT_EQ(view->terminalFontSize, kTerminalFontSizeDefault) << c.key << "=" << c.value;
    // Puts good values back, so that the next case has a single bad one. The font size is held by
    // the view outside TerminalSettings and needs its own write.
    ASSERT_TRUE(SaveTerminalSettings(*app->Store, defaults));
    ASSERT_TRUE(app->Store->SetSetting("terminal_font_size", "13"));
  }
  open();
  EXPECT_EQ(view->terminalSettingsTab.scrollbackText, "10000");
  EXPECT_TRUE(driver.FindText("13"));
}

TEST_F(TerminalSettingsTab, ScrollbackAppliesToTerminalsOpenedAfterTheChange) {
  // Opened before the limit changes, so it keeps the default of 10,000 lines.
  auto before = openTerminal();
  open();
  replaceScrollback("100");
  ASSERT_TRUE(driver.ClickText("完成"));
  driver.Settle();
  auto after = openTerminal();

  const std::string command = "seq 1 600";
  for (const auto& s : {before, after}) {
    // Typed keys go to the active tab, so the session's index in tabs is looked up and that tab is
    // brought forward first.
    view->switchActivePaneToTab(
        static_cast<int>(std::find_if(view->tabs.begin(), view->tabs.end(),
                                      [&](const WorkspaceTab& tab) { return tab.Session == s; }) -
                         view->tabs.begin()));
    driver.Settle();
    driver.Type(command);
    driver.Press(Key::Enter);
    // The newlines on both sides tell the last line of output from the echoed command, which also
    // contains 600.
    ASSERT_TRUE(settleUntil([&] { return screenOf(s).find("\n600\n") != std::string::npos; }))
        << screenOf(s);
  }
  const std::string kept = termOf(before)->Transcript();
  EXPECT_NE(kept.find("\n1\n2\n3\n"), std::string::npos) << "the earlier terminal keeps 10,000";
  const std::string cut = termOf(after)->Transcript();
  EXPECT_EQ(cut.find("\n1\n2\n3\n"), std::string::npos) << cut.substr(0, 200);
  const int rows = termOf(after)->laidRows;
  const size_t lines = static_cast<size_t>(std::count(cut.begin(), cut.end(), '\n'));
  // Newlines are counted over history and screen together: with 24 rows laid out, at most 124 may
  // remain of the 600 lines. The lower bound below keeps an empty transcript from passing.
  EXPECT_LE(lines, static_cast<size_t>(100 + rows)) << "at most 100 lines beyond the screen";
  EXPECT_GE(lines, 100u);
}

TEST_F(TerminalSettingsTab, CopyOnSelectAndThePastingRightButtonReachOpenTerminals) {
  auto s = openTerminal();
  driver.Type("echo pick-me-up");
  driver.Press(Key::Enter);
  ASSERT_TRUE(settleUntil([&] { return screenOf(s).find("\npick-me-up") != std::string::npos; }));
  auto term = termOf(s);
  const auto rowOf = [&](std::string_view text) {
    const std::string screen = screenOf(s);
    const size_t at = screen.find(text);
    return static_cast<int>(std::count(screen.begin(), screen.begin() + at, '\n'));
  };
  // The match begins at the newline that ends the row above, and that newline is not counted. If
  // the command was echoed on row 0, rowOf gives 0 and the output is on row 1.
  const int row = rowOf("\npick-me-up") + 1;

  driver.DoubleClick(cell(*term, row, 2));
  ASSERT_EQ(term->SelectedText(), "pick-me-up");
  EXPECT_EQ(driver.Clipboard(), "") << "copy on select is off by default";

  // The terminal was opened before this change, so what follows shows the settings reaching one
  // that is already running.
  view->setTerminalSettings([&] {
    TerminalSettings on = view->terminalSettings;
    on.copyOnSelect = true;
    on.rightButton = RightButtonAction::Paste;
    return on;
  }());
  // A single click on another row stands between the two double clicks, so the second one selects
  // afresh under the new settings.
  driver.Click(cell(*term, row - 1, 0));
  driver.DoubleClick(cell(*term, row, 2));
  EXPECT_EQ(driver.Clipboard(), "pick-me-up");

  driver.RightClick(cell(*term, row, 2));
  driver.Settle();
  EXPECT_FALSE(driver.Find("term-menu-paste")) << "the right button pastes instead";
  // The X lands behind the pasted word, and the shell's complaint about "pick-me-upX" proves both
  // that the paste arrived and that the terminal still has the keyboard.
  driver.Type("X");
  driver.Press(Key::Enter);
  ASSERT_TRUE(settleUntil([&] {
    return screenOf(s).find("pick-me-upX: not found") != std::string::npos;
  })) << screenOf(s);
}

}  // namespace
}  // namespace corvane::ui
