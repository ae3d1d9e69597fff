/*
 * Starts a session log through the dialog of a headless view and reads the log file back from
 * disk. SetUp opens one local terminal; record sets the dialog's path and format and starts the
 * log, run types a command and waits for text on the screen, and logged polls the file. Screen and
 * file are waited for separately, because seeing text in the terminal does not prove it has
 * reached the log.
 */
#include <filesystem>
#include <mutex>
#include <string>

#include "headless_view.h"
#include "support/temp_home.h"

namespace corvane::ui {
namespace {

namespace fs = std::filesystem;
using toolkit::Key;

// A local terminal recorded through the log dialog.
class SessionLogView : public HeadlessView {
 protected:
  void SetUp() override {
    HeadlessView::SetUp();
    view->openNewLocalTerminal();
    s = view->tabs.back().Session;
    ASSERT_TRUE(settleUntil([&] { return s->isConnected() && !screen().empty(); }));
    driver.Settle();
  }

  std::string screen() {
    std::lock_guard lock(s->mu);
    return s->Term ? s->Term->ScreenText() : std::string();
  }

  // Starts a log through the dialog, at `path`, raw or not.
  void record(const fs::path& path, bool raw = false) {
    view->openSessionLogDialogFor(s);
    driver.Step();
    view->sessionLogDialog.path = path.string();
    driver.Step();
    if (raw) {
      ASSERT_TRUE(driver.ClickOn("session_log_format_1"));
    }
    ASSERT_TRUE(driver.ClickOn("session_log_start"));
    driver.Settle();
  }

  void run(std::string_view command, std::string_view shows) {
    driver.Type(command);
    driver.Press(Key::Enter);
    // The echo of the typed command matches too, so waiting for output needs text the command
    // lacks: "red and plain" is split there by an escape sequence.
    ASSERT_TRUE(settleUntil([&] { return screen().find(shows) != std::string::npos; }));
  }

  static std::string contents(const fs::path& path) { return testing::ReadBytes(path); }

  bool logged(const fs::path& path, std::string_view text) {
    return testing::WaitFor([&] { return contents(path).find(text) != std::string::npos; });
  }

  testing::TempDir dir;
  std::shared_ptr<session::TerminalSession> s;
};

TEST_F(SessionLogView, ColouredOutputIsLoggedAsTheTextShownUntilTheLogStops) {
  const fs::path path = dir.Path() / "session.log";
  record(path);
  ASSERT_NE(s->CurrentLog(), nullptr);
  EXPECT_TRUE(driver.Find("ws_tab_log_1")) << "the tab is marked while it records";
  // The log may hold whatever the terminal showed, so its mode must be exactly 0600.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  run("printf '\\033[1;31mred\\033[0m and plain\\n'", "red and plain");
  // Longer than the terminal is wide: the shell wraps it at the edge.
  const std::string longWord(150, 'w');
  run("echo " + longWord, longWord.substr(0, 60));
  ASSERT_TRUE(logged(path, "red and plain\n"));
  // The newline right before the word picks the output line, since the echoed command has "echo "
  // there, and the one after it proves that wrapping added no break.
  ASSERT_TRUE(logged(path, "\n" + longWord + "\n"));

  s->StopLog();
  driver.Settle();
  EXPECT_FALSE(driver.Find("ws_tab_log_1"));
  // The shell turns $((1+1)) into 2, so "after-2" on screen is output, not echo.
  run("echo after-$((1+1))", "after-2");
  // An absence cannot be polled for, so a late write gets this time to show up.
  driver.Wait(0.3);
  const std::string text = contents(path);
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
  EXPECT_EQ(text.find("after-2"), std::string::npos) << "nothing after the stop";
  EXPECT_NE(text.find("echo " + longWord + "\n"), std::string::npos) << "the typed command whole";
}

TEST_F(SessionLogView, RawOutputKeepsTheProgramsBytes) {
  const fs::path path = dir.Path() / "raw.log";
  record(path, true);
  run("printf '\\033[1;31mred\\033[0m\\n'", "red");
  EXPECT_TRUE(logged(path, "\x1b[1;31mred\x1b[0m"));
}

TEST_F(SessionLogView, AFileThatCannotBeWrittenEndsTheLogAndSaysWhy) {
  view->openSessionLogDialogFor(s);
  driver.Step();
  view->sessionLogDialog.path = "logs/relative.log";
  driver.Step();
  ASSERT_TRUE(driver.ClickOn("session_log_start"));
  driver.Settle();
  EXPECT_TRUE(driver.FindText("请填写日志文件的完整路径"));
  EXPECT_EQ(s->CurrentLog(), nullptr);

  driver.AnswerMessageBoxes([](const toolkit::MessageBox&) { return 0; });
  // This path is absolute and so passes the check above, but its directory does not exist.
  view->sessionLogDialog.path = (dir.Path() / "missing" / "x.log").string();
  driver.Step();
  ASSERT_TRUE(driver.ClickOn("session_log_start"));
  ASSERT_TRUE(settleUntil([&] { return !driver.MessageBoxesShown().empty(); }));
  EXPECT_EQ(driver.MessageBoxesShown().back().message, "会话日志已停止记录");
  EXPECT_NE(driver.MessageBoxesShown().back().detail.find("missing/x.log"), std::string::npos);
  EXPECT_EQ(s->CurrentLog(), nullptr);
}

}  // namespace
}  // namespace corvane::ui
