/*
 * Checks how a terminal session recovers when its link to the server goes away. The session dials
 * a relay in front of the SSH server, and the tests cut or silence that relay and later restore
 * it. Progress is read from ReconnectAttempt, which is above 0 while the session is trying and 0
 * again once it is connected or has stopped. Input goes through a headless window whose frames are
 * stepped by hand, so each look at the terminal draws a frame first. The tests cover the kept
 * output, the working directory, a download under way, a refused login and the ways in which
 * trying ends.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <shared_mutex>
#include <string>
#include <thread>

#include "core/ssh/ssh_test_support.h"
#include "session/terminal_session.h"
#include "support/delay_relay.h"
#include "support/sshd.h"
#include "support/temp_home.h"
#include "support/wait.h"
#include "toolkit/frame_driver.h"
#include "toolkit/terminal/element.h"

namespace corvane::session {
namespace {

using namespace std::chrono_literals;

// Reads both files in blocks of 1 MiB. For two files of exactly 96 MiB the streams are still good
// after 96 full reads; the 97th reads 0 bytes from each and ends the loop.
bool sameBytes(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::ifstream left(a, std::ios::binary);
  std::ifstream right(b, std::ios::binary);
  std::string one(1 << 20, '\0');
  std::string other(1 << 20, '\0');
  while (left && right) {
    left.read(one.data(), static_cast<std::streamsize>(one.size()));
    right.read(other.data(), static_cast<std::streamsize>(other.size()));
    // Only the bytes just read are compared, since after a short read the rest of the buffer still
    // holds the block before. Files of different length differ in gcount at the latest in the last
    // block.
    if (left.gcount() != right.gcount() ||
        one.compare(0, left.gcount(), other, 0, right.gcount()) != 0) {
      return false;
    }
  }
  return !left && !right;
}

// A session of the fixture's server reached through a relay that can be cut or silenced, with
// its terminal typed into through a headless window.
class Reconnect : public ::testing::Test {
 protected:
  void SetUp() override {
    std::signal(SIGPIPE, SIG_IGN);
    ASSERT_TRUE(server.Started());
    s = NewTerminalSession(host(server.MakeUserKey("id_reconnect", "ed25519", false, "")));
    s->dialOptions = ssh::testing::trustingOptions(server, dir.Path());
    // The client dials the relay's port, so the server's key has to be listed under that port, in
    // the bracketed form known_hosts uses for ports other than 22. Opening the stream this way
    // replaces what the file held.
    std::ofstream(s->dialOptions.knownHostsFile)
        << "[127.0.0.1]:" << relay.Port() << " " << server.HostPublicKey() << "\n";
    s->dialOptions.liveness = {.probeAfterSilence = 200ms, .deadAfterSilence = 1500ms};
    s->reconnectPlan = {.firstWait = 100ms, .longestWait = 400ms, .giveUpAfter = 60s};
    s->Start();
    ASSERT_TRUE(testing::WaitFor([&] { return s->isConnected(); }, 30s));
    // The terminal is looked up again for every frame, so the window follows the session if it
    // gets another one.
    driver.SetContent([this](toolkit::Frame& f) {
      if (auto term = terminal()) {
        toolkit::Terminal(f, *term, {.takeFocus = true});
      }
    });
    // The newline before the word makes the match start a line: the typed "echo ready" does not
    // count, only the output does.
    ASSERT_TRUE(run("echo ready", "\nready"));
  }
  void TearDown() override {
    if (s) {
      s->Disconnect();
    }
  }

  std::shared_ptr<model::Host> host(const std::filesystem::path& key) {
    auto h = ssh::testing::keyHost(server, key);
    h->Port = relay.Port();
    return h;
  }

  std::shared_ptr<toolkit::terminal::View> terminal() {
    std::lock_guard lock(s->mu);
    return s->Term;
  }

  // Searches the transcript, not just the visible screen, so output that has scrolled away is
  // still found.
  bool shows(std::string_view text) {
    driver.Step();
    auto term = terminal();
    return term && term->Transcript().find(text) != std::string::npos;
  }

  // Types a line and waits until the terminal shows `expected`.
  bool run(std::string_view line, std::string_view expected) {
    // A frame is drawn before typing, so that the terminal has been laid out and could take the
    // focus.
    driver.Step();
    driver.Type(line);
    driver.Press(toolkit::Key::Enter);
    return testing::WaitFor([&] { return shows(expected); });
  }

  // 0 both before a loss and after recovery, so a test that waits for 0 first has to wait for a
  // value above 0.
  int attempt() {
    std::lock_guard lock(s->mu);
    return s->ReconnectAttempt;
  }

  // Waits for the loss to be noticed, then for the session to come back by itself.
  void expectBackAfterLoss() {
    // Call with the relay already cut or silent. It is restored only after the loss shows, as
    // otherwise the session might recover before the test sees an attempt.
    ASSERT_TRUE(testing::WaitFor([&] { return attempt() > 0; }, 20s)) << "the loss is noticed";
    EXPECT_FALSE(s->isConnected());
    relay.Restore();
    ASSERT_TRUE(testing::WaitFor([&] { return s->isConnected(); }, 30s));
    EXPECT_EQ(attempt(), 0);
  }

  testing::SshServer server;
  // Built from server.Port(), so server must be declared above it. Members are destroyed in
  // reverse, so the window goes before the session it draws, and the session before its relay and
  // server.
  testing::DelayRelay relay{server.Port(), 0ms};
  testing::TempDir dir;
  testing::TempDir place;
  testing::TempDir into;
  std::shared_ptr<TerminalSession> s;
  toolkit::FrameDriver driver{{800, 500}};
};

TEST_F(Reconnect, ACutLinkComesBackWithItsOutputAboveTheDividerAndInItsDirectory) {
  ASSERT_TRUE(run("cd /tmp && echo before-the-cut", "\nbefore-the-cut"));
  // The refresh after a command is where the shell's directory is learnt.
  ASSERT_TRUE(testing::WaitFor([&] {
    // Asked for again on each poll until the directory arrives. The test needs it before the cut,
    // as it is what the new shell is later sent to.
    s->triggerRefresh(fileRefreshBackground);
    return s->currentDir() == "/tmp";
  }));

  relay.Cut();
  expectBackAfterLoss();
  EXPECT_TRUE(shows("before-the-cut")) << "the lost shell's output stays";
  EXPECT_TRUE(shows("—— 已重新连接 "));
  // The session types this cd into the new shell by itself. Waiting for it keeps the test's own
  // line from being typed ahead of it.
  ASSERT_TRUE(testing::WaitFor([&] { return shows(" cd -- '/tmp'"); }, 20s));
  EXPECT_TRUE(run(R"(echo "now-in:$PWD")", "now-in:/tmp"));
}

TEST_F(Reconnect, ADownloadCutOffByTheLossIsCopiedAgainOnceReconnected) {
  // Large enough to be under way when the link goes, and different in every mebibyte.
  const auto source = place.Path() / "big.bin";
  {
    std::ofstream out(source, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (int i = 0; i < 96; ++i) {
      // Every 64th byte holds the number of its mebibyte and the rest stay zero, so data written
      // at the wrong mebibyte fails the comparison at the end.
      for (size_t at = 0; at < block.size(); at += 64) {
        block[at] = static_cast<char>(i);
      }
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  std::shared_ptr<transfer::Manager> first;
  {
    std::lock_guard lock(s->mu);
    first = s->TransferMgr;
  }
  auto task = first->AddDownloadTask(source.string(), into.Path().string());
  ASSERT_TRUE(task) << task.error().Message();
  // Polled every millisecond, so the cut comes soon after the first bytes and long before all 96
  // MiB are through.
  for (auto end = std::chrono::steady_clock::now() + 30s;
       (*task)->TransferredBytes == 0 && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(1ms);
  }
  relay.Cut();
  {
    std::shared_lock lock((*task)->mu);
    ASSERT_NE((*task)->Status, transfer::StatusCompleted) << "cut while under way";
  }
  expectBackAfterLoss();

  std::shared_ptr<transfer::Manager> second;
  {
    std::lock_guard lock(s->mu);
    second = s->TransferMgr;
  }
  // first still holds the old manager, so a new one cannot have been given the same address and
  // the comparison is reliable.
  ASSERT_NE(second, first);
  ASSERT_TRUE(testing::WaitFor(
      [&] {
        auto tasks = second->GetTasks();
        // The list can be empty for a while after the reconnect, until the interrupted download
        // has been queued again.
        if (tasks.empty()) {
          return false;
        }
        std::shared_lock lock(tasks.front()->mu);
        return tasks.front()->Status == transfer::StatusCompleted;
      },
      120s));
  EXPECT_TRUE(sameBytes(into.Path() / "big.bin", source));
}

TEST_F(Reconnect, ALinkThatFallsSilentIsGivenUpAndComesBack) {
  // Unlike Cut, the test relies here on the liveness limits: after 1500 ms without an answer the
  // link counts as dead.
  relay.GoSilent();
  expectBackAfterLoss();
  EXPECT_TRUE(shows("—— 已重新连接 "));
  EXPECT_TRUE(run("echo after-the-silence", "\nafter-the-silence"));
}

TEST_F(Reconnect, ARefusedLoginIsNotTriedAgain) {
  auto refused = host(server.MakeUserKey("id_not_authorized", "ed25519", false, "", false));
  // Put in place after the first login, so only the reconnect meets the key the server does not
  // accept.
  s->savedHost = [refused] { return refused; };
  s->dialOptions.askLogin = ssh::testing::cancellingUser();  // the password asked for next
  relay.Cut();
  ASSERT_TRUE(testing::WaitFor([&] { return attempt() > 0; }, 20s));
  relay.Restore();
  // The plan allows 60 s of trying, so reaching 0 within 30 s means that the refusal ended it and
  // not the time limit.
  ASSERT_TRUE(testing::WaitFor(
      [&] {
        std::lock_guard lock(s->mu);
        return !s->Connecting && s->ReconnectAttempt == 0;
      },
      30s));
  std::lock_guard lock(s->mu);
  EXPECT_FALSE(s->Connected);
  EXPECT_NE(s->ErrorMsg.find("refused the key"), std::string::npos) << s->ErrorMsg;
}

TEST_F(Reconnect, TryingEndsWhenTheTimeIsUpOrTheUserStopsIt) {
  {
    std::lock_guard lock(s->mu);
    // With a first wait of 100 ms and none above 400 ms, more than one attempt fits into the
    // second.
    s->reconnectPlan.giveUpAfter = 1s;
  }
  relay.Cut();
  ASSERT_TRUE(testing::WaitFor([&] { return attempt() > 1; }, 20s)) << "tries again";
  ASSERT_TRUE(testing::WaitFor([&] { return attempt() == 0; }, 20s)) << "gives up";
  EXPECT_FALSE(s->isConnected());

  {
    std::lock_guard lock(s->mu);
    s->reconnectPlan.giveUpAfter = 60s;
  }
  relay.Restore();
  // After giving up, the session comes back only through an explicit Start, and the longer limit
  // must be set before the second cut.
  s->Start();
  ASSERT_TRUE(testing::WaitFor([&] { return s->isConnected(); }, 30s));
  relay.Cut();
  ASSERT_TRUE(testing::WaitFor([&] { return attempt() > 0; }, 20s));
  s->StopReconnecting();
  relay.Restore();
  // Read at once, without polling: StopReconnecting has to have taken effect when it returns. The
  // lock ends with the test body, before TearDown calls Disconnect.
  std::lock_guard lock(s->mu);
  EXPECT_EQ(s->ReconnectAttempt, 0);
  EXPECT_FALSE(s->Connecting);
  EXPECT_EQ(s->ErrorMsg, "连接已断开，已停止自动重新连接");
}

}  // namespace
}  // namespace corvane::session
