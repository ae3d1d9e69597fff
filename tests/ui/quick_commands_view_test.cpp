/*
 * Exercises the quick commands panel from the dialog and row menus through to the store and the
 * shell. Commands are added through the form or written straight to the store, then run, moved,
 * edited or deleted through their rows. Results are checked in the stored list and on the
 * terminal's screen, so a change that reached the panel alone would not pass. Panel rows are found
 * by the command's ID, so a command must be saved before its row can be used.
 */
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "headless_view.h"

namespace corvane::ui {
namespace {

using toolkit::Key;

// The quick commands panel in the main view, with the store of a fresh data directory.
class QuickCommandsView : public HeadlessView {
 protected:
  void SetUp() override {
    HeadlessView::SetUp();
    // Selects the quick commands panel in the sidebar.
    view->sidebarTab = 2;
    driver.Settle();
  }

  std::shared_ptr<session::TerminalSession> openTerminal() {
    view->openNewLocalTerminal();
    auto s = view->tabs.back().Session;
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(settleUntil([&] { return s->isConnected() && !screen(s).empty(); }));
    driver.Settle();
    return s;
  }

  static std::string screen(const std::shared_ptr<session::TerminalSession>& s) {
    std::shared_ptr<toolkit::terminal::View> term;
    {
      // The lock covers just the copying of the pointer. The copy keeps the terminal view alive
      // while its text is read without the lock.
      std::lock_guard lock(s->mu);
      term = s->Term;
    }
    return term ? term->ScreenText() : std::string();
  }

  model::QuickCommand stored(const std::string& title, const std::string& command,
                             bool sendEnter = true) {
    model::QuickCommand c;
    c.Title = title;
    c.Command = command;
    c.SendEnter = sendEnter;
    EXPECT_TRUE(app->Store->SaveQuickCommand(c));
    // The store was changed behind the panel's back; clearing this flag makes the next step load
    // the list again, so the new row is there for the caller.
    view->quickCommands.loaded = false;
    driver.Step();
    return c;
  }

  std::vector<std::string> storedTitles() {
    std::vector<std::string> titles;
    // Kept in a named variable because looping directly over value() of a temporary result could
    // leave the loop reading a destroyed list.
    const auto listed = app->Store->ListQuickCommands().value();
    for (const auto& c : listed) {
      titles.push_back(c.Title);
    }
    return titles;
  }

  // Opens a row's menu and chooses an item; the row's own button may read the same.
  void chooseFromMenu(const model::QuickCommand& c, std::string_view item) {
    const auto shown = driver.Find("qc-row-" + c.ID);
    ASSERT_TRUE(shown) << c.Title;
    const toolkit::Rect row = *shown;
    // Hovering comes first so that buttons the row shows under the mouse are already counted in
    // "before". Whatever matches after the right click at a rectangle not seen before belongs to
    // the menu.
    driver.MoveMouse(row.Center());
    driver.Step();
    const std::vector<toolkit::Rect> before = driver.FindTexts(item);
    driver.RightClick(row.Center());
    std::vector<toolkit::Rect> items = driver.FindTexts(item);
    std::erase_if(items,
                  [&](toolkit::Rect r) { return std::ranges::find(before, r) != before.end(); });
    ASSERT_FALSE(items.empty()) << item;
    driver.Click(items.front().Center());
    driver.Settle();
  }

  bool shows(const std::shared_ptr<session::TerminalSession>& s, std::string_view text) {
    return settleUntil([&] { return screen(s).find(text) != std::string::npos; });
  }
};

TEST_F(QuickCommandsView, ACommandAddedInTheDialogRunsInTheActiveTerminalWithOneClick) {
  auto s = openTerminal();
  ASSERT_TRUE(driver.ClickOn("qc-add"));
  driver.Settle();
  ASSERT_TRUE(driver.ClickOn("qc-form-save"));
  driver.Settle();
  EXPECT_TRUE(driver.FindText("请输入命令")) << "a command without text is not saved";
  typeInto("qc-form-title", "算术");
  // The spaces around the command are there to be trimmed; the stored text is checked without them
  // further down.
  typeInto("qc-form-command", "  echo qc-$((6*7))  ");
  typeInto("qc-form-group", "演示");
  ASSERT_TRUE(driver.ClickOn("qc-form-save"));
  driver.Settle();
  EXPECT_FALSE(view->quickCommands.form.open);

  const auto saved = app->Store->ListQuickCommands().value();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].Command, "echo qc-$((6*7))");
  EXPECT_EQ(saved[0].Group, "演示");
  EXPECT_TRUE(saved[0].SendEnter);

  // The mouse is put over the row before its run button is looked for.
  driver.MoveMouse(driver.Find("qc-row-" + saved[0].ID)->Center());
  ASSERT_TRUE(driver.ClickOn("qc-run-" + saved[0].ID));
  ASSERT_TRUE(shows(s, "qc-42"));

  // The terminal has the keyboard again.
  driver.Type("echo typed-$((1+2))");
  driver.Press(Key::Enter);
  EXPECT_TRUE(shows(s, "typed-3"));
}

TEST_F(QuickCommandsView, ACommandMarkedNotToPressEnterWaitsAtThePrompt) {
  auto s = openTerminal();
  const auto c = stored("等待", "echo waited-$((2+2))", false);
  chooseFromMenu(c, "运行");
  ASSERT_TRUE(shows(s, "echo waited-$((2+2))"));
  // Gives an Enter sent by mistake time to show its result. Until Enter is pressed the screen
  // holds the unevaluated "$((2+2))", so "waited-4" cannot be there yet.
  driver.Wait(0.5);
  EXPECT_EQ(screen(s).find("waited-4"), std::string::npos);
  driver.Press(Key::Enter);
  EXPECT_TRUE(shows(s, "waited-4"));
}

TEST_F(QuickCommandsView, TheListIsSearchedOrderedEditedAndDeleted) {
  EXPECT_TRUE(driver.FindText("打开终端标签页后即可运行"));
  const auto disk = stored("磁盘", "df -h");
  const auto load = stored("负载", "uptime");
  const auto logs = stored("日志", "journalctl -f");

  // Matches the command "uptime" and not its title, and in a different case.
  typeInto("qc-search", "UPTIME");
  driver.Settle();
  EXPECT_FALSE(driver.Find("qc-row-" + disk.ID));
  EXPECT_TRUE(driver.Find("qc-row-" + load.ID));
  // The other rows must be listed again before their menus can be opened.
  view->quickCommands.search.clear();
  driver.Step();

  // The order goes from 磁盘, 负载, 日志 to 磁盘, 日志, 负载 as the last entry moves up one place; moving 磁盘
  // down then swaps the first two.
  chooseFromMenu(logs, "上移");
  EXPECT_EQ(storedTitles(), (std::vector<std::string>{"磁盘", "日志", "负载"}));
  chooseFromMenu(disk, "下移");
  EXPECT_EQ(storedTitles(), (std::vector<std::string>{"日志", "磁盘", "负载"}));

  chooseFromMenu(load, "编辑");
  ASSERT_TRUE(view->quickCommands.form.open);
  EXPECT_EQ(view->quickCommands.form.command, "uptime");
  // Adds to the title already in the field, which is why the expected result is 负载（系统）.
  typeInto("qc-form-title", "（系统）");
  ASSERT_TRUE(driver.ClickOn("qc-form-save"));
  driver.Settle();
  EXPECT_EQ(storedTitles(), (std::vector<std::string>{"日志", "磁盘", "负载（系统）"}));

  // Button 1 cancels and button 0 confirms, as the two outcomes below show.
  driver.AnswerMessageBoxes([](const toolkit::MessageBox&) { return 1; });
  chooseFromMenu(disk, "删除");
  EXPECT_EQ(storedTitles().size(), 3u) << "取消 keeps it";
  driver.AnswerMessageBoxes([](const toolkit::MessageBox&) { return 0; });
  chooseFromMenu(disk, "删除");
  EXPECT_EQ(storedTitles(), (std::vector<std::string>{"日志", "负载（系统）"}));
  EXPECT_FALSE(driver.Find("qc-row-" + disk.ID));
}

}  // namespace
}  // namespace corvane::ui
