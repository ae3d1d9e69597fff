/*
 * Drives a real shell over SSH and checks which directory the file panel takes after a command. A
 * case types into a terminal drawn by a headless frame driver, waits for the output on the screen,
 * then asks for a background refresh and compares the session's current directory. The screen is
 * awaited first, because a refresh asked for earlier could still find the shell in its old place.
 * Session fields are read and set under the session's mutex.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "core/ssh/ssh_test_support.h"
#include "session/terminal_session.h"
#include "support/sshd.h"
#include "support/temp_home.h"
#include "support/wait.h"
#include "toolkit/frame_driver.h"
#include "toolkit/terminal/element.h"

namespace corvane::session {
namespace {

using namespace std::chrono_literals;

// A session of the fixture's server whose terminal is typed into through a headless window.
class FollowShell : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without this, a write to a connection the server has closed would end the whole test
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    ASSERT_TRUE(server.Started());
    auto host =
        ssh::testing::keyHost(server, server.MakeUserKey("id_follow", "ed25519", false, ""));
    host->Name = "测试主机";
    s = NewTerminalSession(std::move(host));
    s->dialOptions = ssh::testing::trustingOptions(server, dir.Path());
    s->Start();
    ASSERT_TRUE(testing::WaitFor([&] { return s->isConnected(); }, 30s));
    driver.SetContent([this](toolkit::Frame& f) {
      std::shared_ptr<toolkit::terminal::View> term;
      {
        std::lock_guard lock(s->mu);
        // Only the pointer is copied under the lock. The shared pointer keeps the view alive while
        // it is drawn, even if the session replaces its own.
        term = s->Term;
      }
      if (term) {
        toolkit::Terminal(f, *term, {.takeFocus = true});
      }
    });
    // The typed line also holds "ready", but after a space. The newline in front matches the
    // command's output only.
    ASSERT_TRUE(run("echo ready", "\nready"));
  }
  void TearDown() override {
    // Null when SetUp stopped before it made the session.
    if (s) {
      s->Disconnect();
    }
  }

  // Types a line and waits until the screen shows `shows`.
  bool run(std::string_view line, std::string_view shows) {
    // A frame is drawn first, so the terminal has the focus when the keys arrive.
    driver.Step();
    driver.Type(line);
    driver.Press(toolkit::Key::Enter);
    return testing::WaitFor([&] {
      // Drawing takes the same mutex through the content callback, so the frame is stepped before
      // the lock below.
      driver.Step();
      std::lock_guard lock(s->mu);
      return s->Term && s->Term->ScreenText().find(shows) != std::string::npos;
    });
  }

  // The quiet refresh that follows a command, waited for to its end; the panel's directory then.
  std::string refreshAfterCommand() {
    // Shared with the callback, which may still run after a wait that timed out has left this
    // function.
    auto done = std::make_shared<std::atomic<bool>>(false);
    s->triggerRefresh(fileRefreshBackground,
                      [done](bool, const std::optional<util::Error>&) { *done = true; });
    EXPECT_TRUE(testing::WaitFor([&] { return done->load(); }, 20s));
    std::lock_guard lock(s->mu);
    return s->CurrentDir;
  }

  // Members go in reverse order: the window before the session it draws, and the session before
  // the server it talks to.
  testing::SshServer server;
  testing::TempDir dir;
  testing::TempDir place;
  std::shared_ptr<TerminalSession> s;
  toolkit::FrameDriver driver{{800, 500}};
};

TEST_F(FollowShell, ACdMovesThePanelAndAFolderOpenedByHandStaysUntilTheNextCd) {
  ASSERT_TRUE(run("cd /tmp && echo moved-1", "\nmoved-1"));
  EXPECT_EQ(refreshAfterCommand(), "/tmp");

  // The shell is still in /tmp. The refresh must keep /etc, so the panel follows a change of the
  // shell's directory, not the directory as such.
  s->NavigateTo("/etc");
  EXPECT_EQ(refreshAfterCommand(), "/etc") << "the shell did not move";

  ASSERT_TRUE(run("cd /usr && echo moved-2", "\nmoved-2"));
  EXPECT_EQ(refreshAfterCommand(), "/usr");

  {
    std::lock_guard lock(s->mu);
    s->FollowShellDir = false;
  }
  ASSERT_TRUE(run("cd /var && echo moved-3", "\nmoved-3"));
  EXPECT_EQ(refreshAfterCommand(), "/usr") << "the setting is off";
}

TEST_F(FollowShell, TheForegroundProgramsDirectoryCountsUnlessItStandsForAnotherMachine) {
  // A program named as ssh is, sitting in another directory than the shell's.
  const std::filesystem::path fakeSsh = place.Path() / "ssh";
  std::filesystem::copy_file("/bin/sleep", fakeSsh);
  struct Case {
    std::string program;
    std::string panel;
  };
  // All three run in /etc while the outer shell stays in /var. Only the one named ssh leaves the
  // panel at the shell's /var.
  const Case cases[] = {{"sleep", "/etc"}, {fakeSsh.string(), "/var"}, {"dash", "/etc"}};
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string mark = std::to_string(++round);
    ASSERT_TRUE(run("cd /var && echo at-var-" + mark, "\nat-var-" + mark));
    // Brings the panel back to /var, so that /etc left from the round before cannot pass for a new
    // result.
    refreshAfterCommand();
    // The subshell keeps the cd away from the outer shell, and exec puts the program in the
    // subshell's place.
    const std::string start =
        c.program == "dash" ? "(cd /etc && exec dash)" : "(cd /etc && exec " + c.program + " 60)";
    // A sleeping program prints nothing, so only the echo of the typed line can be awaited.
    ASSERT_TRUE(run(start + "; echo ended-" + mark, start));
    std::this_thread::sleep_for(300ms);  // the program is in the foreground by now
    EXPECT_EQ(refreshAfterCommand(), c.panel);
    if (c.program == "dash") {
      ASSERT_TRUE(run("exit", "\nended-" + mark));
      continue;
    }
    // sleep reads no input, so it cannot be left with "exit" as dash is. The echo after it shows
    // that the shell takes lines again.
    driver.Press(toolkit::Key::C, toolkit::ModCtrl);
    ASSERT_TRUE(run("echo back-" + mark, "\nback-" + mark));
  }
}

TEST_F(FollowShell, ADirectoryTheShellReportsWinsAndOneOfAnotherHostIsNotTaken) {
  // The remote printf turns \033 and \007 into the bytes that frame the report. Nothing here runs
  // cd, so a move of the panel can come only from the report.
  ASSERT_TRUE(run(R"(printf '\033]7;file://srv-a/etc\007'; echo r1)", "\nr1"));
  EXPECT_EQ(refreshAfterCommand(), "/etc") << "the shell itself is still at home";
  ASSERT_TRUE(run(R"(printf '\033]7;file://srv-b/usr\007'; echo r2)", "\nr2"));
  EXPECT_EQ(refreshAfterCommand(), "/etc") << "a shell on another machine";
  ASSERT_TRUE(run(R"(printf '\033]7;file://srv-a/usr/share\007'; echo r3)", "\nr3"));
  EXPECT_EQ(refreshAfterCommand(), "/usr/share");
}

}  // namespace
}  // namespace corvane::session
