/*
 * Checks how a session records its terminal into the folder named by the host: the file's name and
 * permissions, and what becomes of the log over a lost connection, a disconnect and a log started
 * by hand. The cases connect to a local SSH server, and the recording case sends lines through the
 * terminal view and polls the folder until the text is on disk. The folder and file appear some
 * time after the connection, so nothing is read from them without a wait.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "core/ssh/ssh_test_support.h"
#include "session/terminal_session.h"
#include "support/sshd.h"
#include "support/temp_home.h"
#include "support/wait.h"

namespace corvane::session {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(SuggestedLogPath, NamesTheFileAfterTheHostMadeSafeAndTheLocalTime) {
  std::tm local{};
  // Years count from 1900 and the month stays 0, so this is 2 January 2025, 03:04:05.
  local.tm_year = 125;
  local.tm_mday = 2;
  local.tm_hour = 3;
  local.tm_min = 4;
  local.tm_sec = 5;
  // Lets mktime find out about summer time. The name is in local time as well, so the expected
  // text holds in every time zone.
  local.tm_isdst = -1;
  const auto at = std::chrono::system_clock::from_time_t(std::mktime(&local));
  struct Case {
    std::string name, file;
  };
  // Letters outside ASCII stay. Separators and control characters each become one underscore: the
  // DEL and the colon after "b" give two. A name of only dots, or none, falls back to "session".
  const Case cases[] = {
      {"构建机", "构建机-20250102-030405.log"},
      {"web/01", "web_01-20250102-030405.log"},
      {"a\tb\x7f:c\\d", "a_b__c_d-20250102-030405.log"},
      {"..", "session-20250102-030405.log"},
      {"", "session-20250102-030405.log"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SuggestedLogPath("/logs", c.name, at), "/logs/" + c.file) << c.name;
  }
}

// A host of the fixture's server that records its sessions into a folder.
class HostLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::signal(SIGPIPE, SIG_IGN);
    ASSERT_TRUE(server.Started());
  }
  void TearDown() override {
    if (s) {
      s->Disconnect();
    }
  }

  void connect(std::string logDir) {
    auto host = ssh::testing::keyHost(server, server.MakeUserKey("id_log", "ed25519", false, ""));
    host->Name = "构建机/a";
    host->LogDir = std::move(logDir);
    s = NewTerminalSession(host);
    s->dialOptions = ssh::testing::trustingOptions(server, dir.Path());
    // Short times, so that a lost link is noticed and dialled again well within the 30 seconds the
    // reconnect case waits.
    s->dialOptions.liveness = {.probeAfterSilence = 300ms, .deadAfterSilence = 3s};
    s->reconnectPlan = {.firstWait = 100ms, .longestWait = 400ms, .giveUpAfter = 60s};
    s->Start();
    ASSERT_TRUE(testing::WaitFor([&] { return s->isConnected(); }, 30s));
  }

  // Types a line into the terminal, which starts reading as a window would start it.
  void type(const std::string& line) {
    std::shared_ptr<toolkit::terminal::View> term;
    {
      std::lock_guard lock(s->mu);
      term = s->Term;
    }
    ASSERT_NE(term, nullptr);
    // After a reconnect the view may be running already, and then it is not started again.
    if (!term->Started()) {
      term->Start(80, 24);
    }
    // A carriage return is what the Enter key sends.
    term->SendText(line + "\r");
  }

  static std::vector<fs::path> files(const fs::path& folder) {
    std::vector<fs::path> found;
    // With an error code, a folder that does not exist yet gives an empty list instead of an
    // exception, so callers can poll for it.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      found.push_back(entry.path());
    }
    return found;
  }

  // Waits until the folder holds exactly one file and it holds `text`.
  static bool logged(const fs::path& folder, std::string_view text) {
    return testing::WaitFor(
        [&] {
          const auto found = files(folder);
          // The size is tested first, so found[0] is not touched in an empty list. A second file
          // fails the check even if one of them holds the text.
          return found.size() == 1 && testing::ReadBytes(found[0]).find(text) != std::string::npos;
        },
        20s);
  }

  // Declared first and so destroyed last: the session that writes below it is gone by then.
  testing::TempHome home;
  testing::SshServer server;
  testing::TempDir dir;
  std::shared_ptr<TerminalSession> s;
};

TEST_F(HostLogTest, AConnectionRecordsIntoTheHostsFolderAndAReconnectGoesOnInTheSameFile) {
  const fs::path folder = home.Path() / "logs" / "ssh";
  connect("~/logs/ssh");
  // The shell works out 42, so "logged-42" can come only from the output and not from the echo of
  // the typed line.
  type("echo logged-$((6*7))");
  ASSERT_TRUE(logged(folder, "logged-42")) << "files: " << files(folder).size();
  const fs::path file = files(folder)[0];
  const std::string name = file.filename().string();
  // The "-2" is the start of the year. With the length check below it pins the name's layout
  // without knowing the clock.
  EXPECT_TRUE(name.starts_with("构建机_a-2")) << name;
  EXPECT_TRUE(name.ends_with(".log")) << name;
  EXPECT_EQ(name.size(), std::string("构建机_a-YYYYMMDD-HHMMSS.log").size()) << name;
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  // Kept to compare the object itself after the reconnect, not just its path.
  const auto log = s->CurrentLog();

  server.KillSessions();
  // The loss has to be seen first, or the next wait could pass on the old connection.
  ASSERT_TRUE(testing::WaitFor([&] { return !s->isConnected(); }, 20s));
  ASSERT_TRUE(testing::WaitFor([&] { return s->isConnected(); }, 30s));
  EXPECT_EQ(s->CurrentLog(), log) << "the running log goes on";
  type("echo again-$((6*7+1))");
  ASSERT_TRUE(logged(folder, "again-43"));
  EXPECT_EQ(files(folder), std::vector<fs::path>{file});
  // The text from before the loss is still there, so the file was continued and not emptied.
  EXPECT_NE(testing::ReadBytes(file).find("logged-42"), std::string::npos);

  s->Disconnect();
  // Unlike a lost connection, a disconnect asked for ends the log.
  EXPECT_EQ(s->CurrentLog(), nullptr);
}

TEST_F(HostLogTest, ALogTheUserStartedIsKeptAndAFolderThatCannotBeMadeSaysWhy) {
  const fs::path own = dir.Path() / "own.log";
  auto host = ssh::testing::keyHost(server, server.MakeUserKey("id_own", "ed25519", false, ""));
  // A regular file stands where a parent folder is needed, so "plain/logs" cannot be made.
  testing::WriteBytes(dir.Path() / "plain", "a file, not a folder");
  host->LogDir = (dir.Path() / "plain" / "logs").string();
  s = NewTerminalSession(host);
  s->dialOptions = ssh::testing::trustingOptions(server, dir.Path());
  // Started before the connection, so it is already running when the host's folder would come into
  // play.
  s->StartLog(own.string(), LogFormat::PlainText);
  s->Start();
  ASSERT_TRUE(testing::WaitFor([&] { return s->isConnected(); }, 30s));
  EXPECT_EQ(s->CurrentLog()->Path(), own.string());
  // With the user's log stopped, the next connection turns to the host's folder.
  s->StopLog();

  s->Disconnect();
  s->Start();
  ASSERT_TRUE(testing::WaitFor([&] { return s->isConnected(); }, 30s));
  const auto log = s->CurrentLog();
  ASSERT_NE(log, nullptr);
  EXPECT_TRUE(log->Path().starts_with((dir.Path() / "plain" / "logs").string() + "/"));
  // The log object exists with its path even though nothing can be written. The failure is set on
  // it later, hence the wait.
  ASSERT_TRUE(testing::WaitFor([&] { return log->Failure().has_value(); }));
  EXPECT_NE(log->Failure()->find("plain"), std::string::npos) << *log->Failure();
}

}  // namespace
}  // namespace corvane::session
