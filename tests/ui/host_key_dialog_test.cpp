/*
 * Plays the host key question end to end: a headless view opens a session to an SSH server started
 * for the test, and the driver clicks, types and looks up text as a user would. The results are
 * checked against what the view shows and against two records outside it, the known_hosts file in
 * the data directory and the server's log. A session's error text and terminal are read under its
 * mutex, and outcomes that take time are polled for.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>

#include "core/ssh/ssh_test_support.h"
#include "support/sshd.h"
#include "support/wait.h"
#include "ui/headless_view.h"

namespace corvane::ui {
namespace {

using namespace std::chrono_literals;

// The main view with a key host for the fixture's server, whose key nothing has recorded yet.
class HostKeyDialog : public HeadlessView {
 protected:
  void SetUp() override {
    // Without this, a write to a connection the other end has closed would kill the whole test
    // process instead of returning an error.
    std::signal(SIGPIPE, SIG_IGN);
    ASSERT_TRUE(server.Started());
    HeadlessView::SetUp();
    host = ssh::testing::keyHost(server, server.MakeUserKey("id_dialog", "ed25519", false, ""));
    host->Name = "测试服务器";
  }

  // Opens a tab for the host and waits until the question is on screen.
  void openAndWaitForTheQuestion() {
    view->openNewHostSession(host);
    ASSERT_TRUE(
        testing::SettleUntil(driver, [&] { return driver.FindText("验证主机密钥").has_value(); }));
  }
  bool connected(int tab) { return view->tabs[static_cast<size_t>(tab)].Session->isConnected(); }
  std::string error(int tab) {
    auto s = view->tabs[static_cast<size_t>(tab)].Session;
    // The returned string is copied before the lock is released, so the caller holds a snapshot
    // that later changes cannot touch.
    std::lock_guard lock(s->mu);
    return s->ErrorMsg;
  }
  // Yields an empty string when known_hosts does not exist, so a test that expects no recorded key
  // passes whether the file is absent or merely lacks it.
  std::string recorded() const {
    std::ifstream in(home.DataDir() / "known_hosts");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool shows(std::string_view prefix) {
    for (const std::string& text : driver.Texts()) {
      if (text.starts_with(prefix)) {
        return true;
      }
    }
    return false;
  }

  testing::SshServer server;
  std::shared_ptr<model::Host> host;
};

TEST_F(HostKeyDialog, ATrustedKeyConnectsIsRecordedAndIsNotAskedAboutAgain) {
  openAndWaitForTheQuestion();
  EXPECT_TRUE(shows("首次连接 测试服务器 (127.0.0.1:" + std::to_string(server.Port()) + ")"));
  EXPECT_TRUE(shows("密钥类型: ssh-ed25519"));
  EXPECT_TRUE(shows("指纹: SHA256:"));
  EXPECT_TRUE(view->dialogOpen()) << "the terminal below gets no keyboard";
  ASSERT_TRUE(driver.ClickText("信任并连接"));
  ASSERT_TRUE(testing::SettleUntil(driver, [&] { return connected(1); })) << error(1);
  EXPECT_NE(recorded().find(server.HostPublicKey()), std::string::npos) << recorded();
  EXPECT_NE(server.Log().find("userauth-request"), std::string::npos) << "the login went ahead";
  // The command echoed on screen reads trusted-$((6*7)), so finding trusted-42 proves that the
  // shell received the line and evaluated it.
  driver.Type("echo trusted-$((6*7))");
  driver.Press(toolkit::Key::Enter);
  EXPECT_TRUE(testing::SettleUntil(driver, [&] {
    auto s = view->tabs[1].Session;
    std::lock_guard lock(s->mu);
    return s->Term && s->Term->ScreenText().find("trusted-42") != std::string::npos;
  })) << "the terminal has the keyboard once the question is answered";

  view->openNewHostSession(host);
  // The expectation sits inside the polled condition, so a question that appears only briefly
  // during the connection fails the test too.
  ASSERT_TRUE(testing::SettleUntil(driver, [&] {
    EXPECT_FALSE(driver.FindText("验证主机密钥")) << "a recorded key is not asked about";
    return connected(2);
  })) << error(2);
}

TEST_F(HostKeyDialog, ARefusedKeyEndsTheStartBeforeAnyLoginAndRecordsNothing) {
  for (bool byEscape : {false, true}) {
    SCOPED_TRACE(byEscape ? "dismissed with Escape" : "取消");
    // Taken before opening: the new tab is appended, so the old count is its index.
    const int tab = static_cast<int>(view->tabs.size());
    // The second pass is asked again only because the first refusal recorded nothing.
    openAndWaitForTheQuestion();
    if (byEscape) {
      driver.Press(toolkit::Key::Escape);
    } else {
      ASSERT_TRUE(driver.ClickText("取消"));
    }
    ASSERT_TRUE(testing::SettleUntil(driver, [&] { return !error(tab).empty(); }));
    EXPECT_NE(error(tab).find("未信任主机"), std::string::npos) << error(tab);
    EXPECT_FALSE(driver.FindText("验证主机密钥"));
  }
  EXPECT_EQ(recorded().find(server.HostPublicKey()), std::string::npos) << recorded();
  EXPECT_EQ(server.Log().find("userauth-request"), std::string::npos)
      << "no credential went to a server nobody trusted";
}

TEST_F(HostKeyDialog, ClosingWhileAskedAnswersNoAtOnce) {
  for (bool all : {false, true}) {
    SCOPED_TRACE(all ? "closing everything" : "closing the tab");
    openAndWaitForTheQuestion();
    // This copy keeps the session alive after its tab is gone, so its use count can still be read
    // below.
    auto session = view->tabs.back().Session;
    const auto before = std::chrono::steady_clock::now();
    if (all) {
      view->CloseAll();
    } else {
      view->closeTab(static_cast<int>(view->tabs.size()) - 1);
    }
    // Times the close call alone: it must not wait for the pending question or for the network.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 100ms);
    driver.Step();
    EXPECT_FALSE(driver.FindText("验证主机密钥"));
    EXPECT_FALSE(view->dialogOpen());
    // A count of one means that only the test's own copy is left. It is polled for because the
    // start may let go a little after the close returns.
    EXPECT_TRUE(testing::WaitFor([&] { return session.use_count() == 1; }))
        << "the start let go of its session";
  }
  EXPECT_EQ(recorded().find(server.HostPublicKey()), std::string::npos);
}

TEST_F(HostKeyDialog, AChangedKeyIsRefusedWithItsMessageAndNeverAsked) {
  // Another key recorded for the server's name: whoever answers now is not the server we know.
  std::filesystem::path other = server.MakeUserKey("id_other", "ed25519", false, "", false);
  std::ifstream pub(other.string() + ".pub");
  std::string type, blob;
  // A public key file holds the type, the encoded key and a comment; known_hosts needs just the
  // first two.
  pub >> type >> blob;
  std::filesystem::create_directories(home.DataDir());
  // The bracketed address with a port is how known_hosts names a server on a non-default port. The
  // temporary stream is closed at the end of this statement, so the line is on disk before the
  // session starts.
  std::ofstream(home.DataDir() / "known_hosts")
      << "[127.0.0.1]:" << server.Port() << " " << type << " " << blob << "\n";

  view->openNewHostSession(host);
  ASSERT_TRUE(testing::SettleUntil(driver, [&] {
    EXPECT_FALSE(driver.FindText("验证主机密钥"));
    return !error(1).empty();
  }));
  EXPECT_NE(error(1).find("主机密钥已变更"), std::string::npos) << error(1);
  driver.Settle(1);
  EXPECT_TRUE(driver.FindText("会话连接中断"));
}

}  // namespace
}  // namespace corvane::ui
