/*
 * Draws one session in a headless window and follows what the view shows while the session
 * connects, is resized, loses its connection, is cancelled or ends. A test calls show first and
 * then starts the session; the content callback reads the fixture's fields on each frame, so
 * changing width or active takes effect at the next one. Remote tests dial a test SSH server, the
 * others run a local shell. The callbacks only count closes and activations, which leaves the
 * session's lifetime to the fixture.
 */
#include "ui/session_view.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "core/ssh/ssh_test_support.h"
#include "support/echo_server.h"
#include "support/silent_server.h"
#include "support/sshd.h"
#include "support/temp_home.h"
#include "support/wait.h"
#include "toolkit/frame_driver.h"
#include "toolkit/layout.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace corvane::ui {
namespace {

using namespace std::chrono_literals;

// One session view in a headless window; `width` is the pane's width, to resize it.
class SessionView : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(LoadIcons()); }

  // Writing to a socket or pipe whose other end has gone raises SIGPIPE, which by default kills
  // the whole test process; ignored, the write just fails with an error.
  void SetUp() override { std::signal(SIGPIPE, SIG_IGN); }
  void TearDown() override {
    if (session) {
      session->Disconnect();
    }
  }

  void show(std::shared_ptr<session::TerminalSession> s) {
    session = std::move(s);
    // The callback captures the fixture, not the session, and dereferences session on each frame,
    // so no frame may be drawn once session is reset.
    driver.SetContent([this](toolkit::Frame& f) {
      toolkit::Style pane;
      pane.width = width;
      pane.align = toolkit::Align::Stretch;
      toolkit::Row(f, {.grow = 1, .align = toolkit::Align::Stretch}, [&](const toolkit::Element&) {
        toolkit::Column(f, pane, [&](const toolkit::Element&) {
          // This is overwritten on each frame, so it tells only whether the latest frame took the
          // focus.
          tookFocus = RenderSession(f, theme, *session,
                                    {.activePane = active,
                                     .focusPending = false,
                                     .forwards = &forwardsView,
                                     .onClose = [this] { ++closes; },
                                     .onActivate = [this] { ++activations; }});
        });
      });
    });
  }

  template <class Pred>
  bool settleUntil(Pred pred) {
    return testing::SettleUntil(driver, pred, std::chrono::seconds(15));
  }
  bool showsText(std::string_view text) {
    return settleUntil([&] { return driver.FindText(text).has_value(); });
  }
  std::string screen() {
    // Term is read under the session's lock, and a session without a terminal yet counts as an
    // empty screen.
    std::lock_guard lock(session->mu);
    return session->Term ? session->Term->ScreenText() : std::string();
  }
  // Types a command into the focused terminal and waits for the screen to show `shows`.
  bool run(const std::string& command, const std::string& shows) {
    driver.Type(command);
    driver.Press(toolkit::Key::Enter);
    // The echoed command counts as a match as well, which is why callers wait for computed text
    // such as back-21 from back-$((20+1)).
    return settleUntil([&] { return screen().find(shows) != std::string::npos; });
  }

  toolkit::Theme theme = ApplyTheme("ghost_green");
  toolkit::FrameDriver driver{{1000, 600}};
  std::shared_ptr<session::TerminalSession> session;
  SessionForwardsView forwardsView;
  float width = 1000;
  bool active = true;
  bool tookFocus = false;
  int closes = 0;
  int activations = 0;
};

class RemoteSessionView : public SessionView {
 protected:
  void SetUp() override {
    SessionView::SetUp();
    ASSERT_TRUE(server.Started());
    key = server.MakeUserKey("id_view", "ed25519", false, "");
  }
  // With port 0 the session dials the test server; another port sends it to a different listener
  // with the same key and options. The session is returned unstarted, so it can be shown first.
  std::shared_ptr<session::TerminalSession> remote(int port = 0) {
    auto host = ssh::testing::keyHost(server, key);
    host->Name = "构建服务器";
    if (port != 0) {
      host->Port = port;
    }
    auto s = session::NewTerminalSession(host);
    s->dialOptions = ssh::testing::trustingOptions(server, dir.Path());
    return s;
  }

  testing::SshServer server;
  testing::TempDir dir;
  std::filesystem::path key;
};

TEST_F(RemoteSessionView, ConnectsSurvivesAResizeAndOffersAReconnectWhenTheServerEndsIt) {
  show(remote());
  session->Start();
  ASSERT_TRUE(showsText("已连接")) << session->ErrorMsg;
  EXPECT_TRUE(driver.FindText("构建服务器"));
  EXPECT_TRUE(driver.FindText("(127.0.0.1:" + std::to_string(server.Port()) + ")"));
  // The frame that took the focus may already be followed by one that did not, so the terminal's
  // own flag is accepted too.
  EXPECT_TRUE(tookFocus || session->Term->focused) << "a new connection takes the keyboard";
  ASSERT_TRUE(driver.FindText("传输队列")) << "the queue button of a remote session";

  ASSERT_TRUE(run("stty size", "\n"));
  // The column count before the pane shrinks, to tell when the new layout has been applied.
  const int cols = session->Term->laidCols;
  width = 600;
  ASSERT_TRUE(settleUntil([&] { return session->Term->laidCols < cols; }));
  // stty prints rows, then columns, so a grid of 30 rows and 70 columns is expected as "30 70".
  // The remote side reports it, so a match means that the resize went through the connection and
  // not just through the layout. Clearing first removes the size printed before. The text then
  // serves as the mark of old output in the checks after each reconnect.
  const std::string size =
      std::to_string(session->Term->laidRows) + " " + std::to_string(session->Term->laidCols);
  ASSERT_TRUE(run("clear; stty size", size)) << screen();
  EXPECT_TRUE(session->isConnected());

  ASSERT_TRUE(driver.ClickOn("transfer_queue"));
  {
    std::lock_guard lock(session->mu);
    EXPECT_TRUE(session->ShowTransfer);
  }

  server.KillSessions();
  ASSERT_TRUE(showsText("重新连接中 (第 1 次)…")) << "a lost connection is no logout";
  EXPECT_TRUE(driver.FindText("连接已断开"));
  EXPECT_TRUE(driver.Find("term_" + session->ID)) << "the output stays on show";
  EXPECT_NE(screen().find(size), std::string::npos);
  // Stopping the automatic retries leads to the ended state, where the user has to ask for the
  // reconnect.
  ASSERT_TRUE(driver.ClickText("停止重连"));
  ASSERT_TRUE(showsText("会话连接中断"));
  EXPECT_TRUE(driver.FindText("已断开"));
  EXPECT_TRUE(driver.FindText("连接已断开，已停止自动重新连接"));
  ASSERT_TRUE(driver.ClickText("重新连接"));
  ASSERT_TRUE(showsText("已连接")) << driver.Texts().back();
  ASSERT_TRUE(run("echo back-$((20+1))", "back-21"));
  EXPECT_NE(screen().find(size), std::string::npos) << "the ended run's output stays above";
  EXPECT_NE(screen().find("—— 已重新连接 "), std::string::npos);

  // The second loss is left alone to show that the retry succeeds without a click. The attempt
  // number is 1 again, so the earlier loss is not counted on.
  server.KillSessions();
  ASSERT_TRUE(showsText("重新连接中 (第 1 次)…"));
  ASSERT_TRUE(showsText("已连接")) << "back by itself";
  ASSERT_TRUE(run("echo again-$((20+2))", "again-22"));
}

TEST_F(RemoteSessionView, TheHeaderShowsTheForwardsWhichStopStartAndGrowForTheSession) {
  testing::EchoServer echo;
  const int port = testing::FreeLocalPort();
  auto s = remote();
  // The host is copied to add a forward, and a new session is made from the copy. The dial options
  // belong to the session, not the host, so they have to be set again on the new one.
  auto host = std::make_shared<model::Host>(*s->Host);
  host->Forwards = {
      *model::ParseForward(model::ForwardKind::Local,
                           std::to_string(port) + ":127.0.0.1:" + std::to_string(echo.Port()))};
  s = session::NewTerminalSession(host);
  s->dialOptions = ssh::testing::trustingOptions(server, dir.Path());
  show(s);
  session->Start();
  // The header counts running forwards against all of them: 1/1 here, 0/1 once it is stopped, and
  // 2/2 after one more is added.
  ASSERT_TRUE(showsText("端口转发 1/1")) << session->ErrorMsg;
  EXPECT_FALSE(driver.Find("session_forwards_panel"));

  ASSERT_TRUE(driver.ClickOn("session_forwards"));
  ASSERT_TRUE(
      showsText("-L " + std::to_string(port) + ":127.0.0.1:" + std::to_string(echo.Port())));
  EXPECT_TRUE(driver.FindText("监听中"));
  // The client connects to the forward's local port, so the text comes back only if the tunnel
  // carries it to the echo server and back.
  const int socket = testing::ConnectLocal(port);
  ASSERT_GE(socket, 0);
  EXPECT_EQ(testing::ExchangeAll(socket, "through the header"), "through the header");
  ::close(socket);

  ASSERT_TRUE(driver.ClickOn("session_forward_toggle_0"));
  ASSERT_TRUE(showsText("已停止"));
  EXPECT_TRUE(showsText("端口转发 0/1"));
  // The same button starts the forward again, so the row stays in the list while it is stopped.
  ASSERT_TRUE(driver.ClickOn("session_forward_toggle_0"));
  ASSERT_TRUE(showsText("监听中"));

  // One for this session only: a bad one says why, a good one runs at once.
  ASSERT_TRUE(driver.ClickOn("session_forward_kind_2"));
  ASSERT_TRUE(driver.ClickOn("session_forward_spec"));
  driver.Type("socks");
  driver.Press(toolkit::Key::Enter);
  ASSERT_TRUE(showsText("端口转发格式不正确：socks"));
  const int socksPort = testing::FreeLocalPort();
  ASSERT_TRUE(driver.ClickOn("session_forward_spec"));
  // The refused text is still in the field; selecting it all makes the port replace it instead of
  // being added to "socks".
  driver.Press(toolkit::Key::A, toolkit::ModCtrl);
  driver.Type(std::to_string(socksPort));
  ASSERT_TRUE(driver.ClickOn("session_forward_add"));
  ASSERT_TRUE(showsText("-D " + std::to_string(socksPort)));
  EXPECT_TRUE(driver.FindText("本次会话"));
  EXPECT_TRUE(showsText("端口转发 2/2"));
  EXPECT_FALSE(driver.FindText("端口转发格式不正确：socks"));
}

// A server that accepts and never speaks keeps the session connecting until it is cancelled.
TEST_F(RemoteSessionView, CancellingAConnectionThatHangsShowsTheDisconnect) {
  testing::SilentServer silent;
  const int port = silent.Port();
  ASSERT_NE(port, 0);

  // The port of the silent server replaces that of the test server, so the SSH handshake gets no
  // answer.
  show(remote(port));
  session->Start();
  ASSERT_TRUE(showsText("正在连接至 127.0.0.1:" + std::to_string(port) + " ..."));
  EXPECT_TRUE(driver.FindText("连接中..."));
  EXPECT_FALSE(driver.FindText("重新连接"));
  ASSERT_TRUE(driver.ClickText("取消连接"));
  ASSERT_TRUE(showsText("会话连接中断"));
  EXPECT_TRUE(driver.FindText("连接已主动断开"));
  EXPECT_TRUE(driver.FindText("已断开"));

  ASSERT_TRUE(driver.ClickText("关闭标签页"));
  // The button only calls onClose; the view does not drop the session itself.
  EXPECT_EQ(closes, 1);
  // Done while the silent server is still alive, as it is a local of this test and the session a
  // fixture member. TearDown then finds no session and skips the disconnect.
  session.reset();  // joins the abandoned start
}

TEST_F(SessionView, ALocalSessionShowsNoAddressNoQueueAndHandsFocusOnlyInTheActivePane) {
  testing::TempHome home;
  auto host = std::make_shared<model::Host>();
  host->Name = "本机";
  host->AuthType = model::auth_type::Local;
  // Set before the first frame, so that no frame draws the pane as active while the connection is
  // made.
  active = false;
  show(session::NewTerminalSession(host));
  session->Start();
  ASSERT_TRUE(showsText("已连接"));
  driver.Settle(0.2);
  EXPECT_FALSE(driver.Find("transfer_queue"));
  // The request must already have been used up by the frames drawn while inactive; otherwise this
  // call would return true.
  EXPECT_FALSE(session->consumePendingFocus()) << "an inactive pane drops the focus request";
  EXPECT_FALSE(session->Term->focused);

  active = true;
  driver.Step();
  // Exactly one frame has been drawn since the pane became active, so the flag speaks for that
  // frame.
  EXPECT_FALSE(tookFocus) << "the dropped request does not come back";
  ASSERT_TRUE(driver.ClickOn("session_header"));
  EXPECT_TRUE(session->Term->focused) << "a click on the header focuses the terminal";
  EXPECT_GE(activations, 1) << "and activates the pane";
}

// A shell that ends leaves its output readable, with the notice and its buttons in a bar below;
// keys typed into it reach nothing, an exit with 0 is no error, and a reconnect starts below
// the old output. The commands are typed with split words, so their echo (which may come before
// the prompt) never reads as their output.
TEST_F(SessionView, AnEndedShellKeepsItsOutputAboveTheNotice) {
  testing::TempHome home;
  auto host = std::make_shared<model::Host>();
  host->Name = "本机";
  host->AuthType = model::auth_type::Local;
  host->ShellType = "sh";
  show(session::NewTerminalSession(host));
  session->Start();
  ASSERT_TRUE(showsText("已连接"));
  // exec replaces the interactive shell, so the 3 returned by the inner sh becomes the exit code
  // of the terminal itself. The adjoining quoted parts join to "echo LAST; exit 3".
  ASSERT_TRUE(run("exec sh -c 'echo LA''ST; exit 3'", "LAST")) << screen();
  ASSERT_TRUE(showsText("本地终端已退出 (退出码: 3)"));
  EXPECT_TRUE(driver.FindText("会话连接中断"));
  auto term = driver.Find("term_" + session->ID);
  auto bar = driver.Find("session_ended");
  ASSERT_TRUE(term && bar);
  // y grows downwards, so the terminal's lower edge may touch the top of the bar but not pass it.
  EXPECT_LE(term->max.y, bar->min.y) << "the notice sits below the output";
  EXPECT_GT(term->Height(), bar->Height());
  EXPECT_TRUE(driver.Paints(*bar, theme.Danger)) << "a failing exit is drawn as an error";

  // The whole screen is kept for comparison, so even an echo of the typed keys would show as a
  // difference.
  const std::string ended = screen();
  driver.Type("echo typed");
  driver.Press(toolkit::Key::Enter);
  driver.Settle(0.5);
  EXPECT_EQ(screen(), ended) << "keys typed into the ended terminal reach nothing";

  ASSERT_TRUE(driver.ClickText("重新连接"));
  ASSERT_TRUE(showsText("已连接"));
  EXPECT_FALSE(driver.Find("session_ended"));
  // The new shell's prompt under the old output, before typing, as a user would wait for it.
  ASSERT_TRUE(settleUntil([&] {
    const std::string text = screen();
    return text.rfind('#') > text.find("LAST");
  })) << screen();
  ASSERT_TRUE(run("echo ag''ain", "again")) << screen();
  EXPECT_NE(screen().find("LAST"), std::string::npos) << "the old output stays above";

  // Ctrl+D on an empty line is end of input to the shell, which exits with the status of its last
  // command, here the successful echo, so 0.
  driver.Press(toolkit::Key::D, toolkit::ModCtrl);
  ASSERT_TRUE(showsText("本地终端已退出 (退出码: 0)"));
  // The first bar went away with the reconnect, so the new one is looked up again before its
  // colours are checked.
  bar = driver.Find("session_ended");
  ASSERT_TRUE(bar);
  EXPECT_FALSE(driver.Paints(*bar, theme.Danger)) << "a clean exit is no error";
  EXPECT_TRUE(driver.Paints(*bar, palette.terminalMutedText));
  EXPECT_NE(screen().find("again"), std::string::npos);

  ASSERT_TRUE(driver.ClickText("关闭标签页"));
  EXPECT_EQ(closes, 1);
}

}  // namespace
}  // namespace corvane::ui
