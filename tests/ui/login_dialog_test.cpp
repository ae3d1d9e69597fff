/*
 * Logs in to SSH servers on this machine through the view and answers the questions the login
 * raises. A test saves a host without its secret and opens a tab for it, waits for a dialog by its
 * title, then types and clicks as a user would. The outcome is read from the last tab's session,
 * which is either connected or holds an error message. The server's key must be in known_hosts
 * before a tab is opened, so that the login gets as far as its own prompts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>

#include "core/ssh/ssh_test_support.h"
#include "support/prompting_server.h"
#include "support/sshd.h"
#include "support/wait.h"
#include "ui/headless_view.h"

namespace corvane::ui {
namespace {

using namespace std::chrono_literals;
using corvane::testing::SshServer;

// The main view with the fixture's server already trusted, and saved hosts for it that store no
// secret.
class LoginDialog : public HeadlessView {
 protected:
  void SetUp() override {
    // With SIGPIPE ignored, writing to a connection the other side has closed returns an error
    // instead of ending the test process.
    std::signal(SIGPIPE, SIG_IGN);
    ASSERT_TRUE(server.Started());
    HeadlessView::SetUp();
    trust(server.KnownHostsLine());
  }

  // Appends, so a test can trust a second server beside the fixture's. The directory is made first
  // because ofstream does not create it, and the temporary stream is closed at the end of the
  // statement, so the line is on disk when this returns.
  void trust(const std::string& knownHostsLine) {
    std::filesystem::create_directories(home.DataDir());
    std::ofstream(home.DataDir() / "known_hosts", std::ios::app) << knownHostsLine << "\n";
  }

  // Saves the host and opens a tab for it as the sidebar would.
  void open(model::Host host) {
    host.Name = "测试服务器";
    ASSERT_TRUE(app->Store->SaveHost(host));
    ASSERT_TRUE(app->ReloadData());
    // Read after SaveHost, since the hosts passed in may come without an ID. The call below relies
    // on the saved host being last in the reloaded list.
    savedID = host.ID;
    view->openNewHostSession(app->Hosts.back());
  }

  model::Host passwordHost() const {
    model::Host h;
    h.Address = "127.0.0.1";
    h.Port = server.Port();
    h.Username = SshServer::kPasswordUser;
    h.AuthType = std::string(model::auth_type::Password);
    return h;
  }

  // Searches the current list on each call, so a change made by a reload is seen. Gives null when
  // the ID is not listed.
  std::shared_ptr<model::Host> saved() const {
    for (const auto& h : app->Hosts) {
      if (h->ID == savedID) {
        return h;
      }
    }
    return nullptr;
  }

  bool asked(std::string_view title) {
    return settleUntil([&] { return driver.FindText(title).has_value(); });
  }
  bool connected() { return view->tabs.back().Session->isConnected(); }
  std::string error() {
    auto s = view->tabs.back().Session;
    std::lock_guard lock(s->mu);
    return s->ErrorMsg;
  }

  SshServer server;
  std::string savedID;
};

TEST_F(LoginDialog, APasswordIsAskedAgainWhenRefusedAndRememberedWhenTicked) {
  if (!SshServer::HasPasswordAccount()) {
    GTEST_SKIP() << "the password account exists only when the tests run as root";
  }
  open(passwordHost());
  ASSERT_TRUE(asked("输入密码"));
  EXPECT_TRUE(view->dialogOpen()) << "the terminal below gets no keyboard";
  driver.Type("typo");
  ASSERT_TRUE(driver.ClickText("登录"));
  ASSERT_TRUE(asked("密码错误")) << error();
  // Typed without clearing the field, so the login succeeds only if the second dialog starts empty
  // and not with "typo" in it.
  driver.Type(SshServer::kPassword);
  ASSERT_TRUE(driver.ClickText("记住密码"));
  ASSERT_TRUE(driver.ClickText("登录"));
  ASSERT_TRUE(settleUntil([&] { return connected(); })) << error();
  // Awaited separately, because being connected does not by itself mean the password has reached
  // the saved host.
  ASSERT_TRUE(settleUntil([&] { return saved() && !saved()->Password.empty(); }));
  EXPECT_EQ(saved()->Password, SshServer::kPassword);
  EXPECT_FALSE(view->dialogOpen());
}

TEST_F(LoginDialog, AKeysPassphraseIsAskedAndKeptOnlyForTheSession) {
  auto key = server.MakeUserKey("id_dialog_pp", "ed25519", false, "open sesame");
  model::Host h = *ssh::testing::keyHost(server, key);
  open(h);
  ASSERT_TRUE(asked("输入私钥密码"));
  EXPECT_TRUE(std::ranges::any_of(driver.Texts(), [&](const std::string& text) {
    return text.find(key.string()) != std::string::npos;
  })) << "the dialog names the key";
  driver.Type("open sesame");
  driver.Press(toolkit::Key::Enter);
  ASSERT_TRUE(settleUntil([&] { return connected(); })) << error();
  EXPECT_TRUE(saved()->Passphrase.empty()) << "not stored unless the user asked";

  // A reconnect of the same session does not ask again.
  view->tabs.back().Session->Disconnect();
  view->tabs.back().Session->Start();
  // The check sits inside the polled condition, so a dialog that appears briefly while
  // reconnecting also fails the test.
  ASSERT_TRUE(settleUntil([&] {
    EXPECT_FALSE(driver.FindText("输入私钥密码"));
    return connected();
  })) << error();
}

TEST_F(LoginDialog, CancellingOrClosingTheTabEndsTheLogin) {
  auto key = server.MakeUserKey("id_dialog_cancel", "ed25519", false, "pp");
  model::Host h = *ssh::testing::keyHost(server, key);
  open(h);
  ASSERT_TRUE(asked("输入私钥密码"));
  ASSERT_TRUE(driver.ClickText("取消"));
  ASSERT_TRUE(settleUntil([&] { return !error().empty(); }));
  EXPECT_NE(error().find("已取消登录"), std::string::npos) << error();

  view->openNewHostSession(saved());
  ASSERT_TRUE(asked("输入私钥密码"));
  auto session = view->tabs.back().Session;
  // The login is still waiting for an answer here, and closing its tab must not block on it.
  const auto before = std::chrono::steady_clock::now();
  view->closeTab(static_cast<int>(view->tabs.size()) - 1);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 100ms);
  driver.Step();
  EXPECT_FALSE(driver.FindText("输入私钥密码"));
  EXPECT_FALSE(view->dialogOpen());
  // The local pointer is the one owner that should remain; a higher count means something still
  // holds the session.
  EXPECT_TRUE(testing::WaitFor([&] { return session.use_count() == 1; }))
      << "the start let go of its session";
}

TEST_F(LoginDialog, TheServersPromptsAreAskedWithItsNameAndInstruction) {
  // One round with two prompts; the last item of each is the answer the test types below.
  testing::PromptingServer prompting(
      {{"二次验证",
        "请输入手机上的验证码",
        {{"Password: ", false, "pw"}, {"Verification code: ", true, "246810"}}}});
  ASSERT_TRUE(prompting.Started());
  trust(prompting.KnownHostsLine());
  model::Host h = passwordHost();
  h.Port = prompting.Port();
  open(h);
  ASSERT_TRUE(asked("二次验证"));
  EXPECT_TRUE(driver.FindText("请输入手机上的验证码"));
  EXPECT_TRUE(driver.FindText("Verification code"));
  EXPECT_FALSE(driver.FindText("记住密码")) << "a one-time code is not worth keeping";
  driver.Type("pw");
  driver.Press(toolkit::Key::Tab);
  driver.Type("246810");
  driver.Press(toolkit::Key::Enter);
  // The scripted server logs in but serves no shell: getting that far is the login's success.
  ASSERT_TRUE(settleUntil([&] { return !error().empty(); }));
  // A refused login would also leave an error, so the text must show that it got as far as asking
  // for a terminal.
  EXPECT_NE(error().find("PTY"), std::string::npos) << error();
}

}  // namespace
}  // namespace corvane::ui
