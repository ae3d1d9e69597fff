/*
 * Follows terminal sessions through their whole life: start, typed commands, exit or loss, restart
 * and disconnect. Local shells run in a temporary home, on a pty or over pipes, and remote ones
 * log in to an SSH server started by the fixture. Start returns before the session is up, so the
 * tests poll its state and read shared fields under the session's mutex, mostly through small
 * helpers that return copies. Screen stands in for the window: it draws the session's terminal,
 * types lines and waits for text. The last test holds a start at several points of the network
 * work and checks that a dropped session leaves no thread, descriptor or callback behind.
 */
#include "session/terminal_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <mutex>
#include <thread>

#include "core/ssh/ssh_test_support.h"
#include "support/hung_start.h"
#include "support/own_resources.h"
#include "support/scoped_env.h"
#include "support/sshd.h"
#include "support/temp_home.h"
#include "support/wait.h"
#include "toolkit/frame_driver.h"
#include "toolkit/terminal/element.h"

namespace corvane::session {
namespace {

using namespace std::chrono_literals;

// Returns a copy, so the text can be compared and printed after the lock is gone while the session
// goes on changing it.
std::string errorOf(const TerminalSession& s) {
  std::lock_guard lock(s.mu);
  return s.ErrorMsg;
}

bool endedCleanly(const TerminalSession& s) {
  std::lock_guard lock(s.mu);
  return s.EndedCleanly;
}

// The returned pointer keeps the terminal alive for the caller even if the session moves on to
// another one.
std::shared_ptr<toolkit::terminal::View> termOf(const TerminalSession& s) {
  std::lock_guard lock(s.mu);
  return s.Term;
}

// Shows the session's terminal in a headless window, as the session view does.
class Screen {
 public:
  // The callback keeps a reference to the session, so the session has to outlive the Screen. The
  // terminal is fetched anew for each frame and may be null, in which case the frame stays empty.
  explicit Screen(TerminalSession& s) {
    driver.SetContent([&s](toolkit::Frame& f) {
      if (auto term = termOf(s)) {
        toolkit::Style col;
        // Growing and stretching let the terminal fill the whole window, which decides how many
        // rows and columns the shell gets.
        col.grow = 1;
        col.align = toolkit::Align::Stretch;
        toolkit::Column(f, col, [&](const toolkit::Element&) {
          toolkit::Terminal(f, *term, {.takeFocus = true});
        });
      }
    });
  }
  // Types a line and waits until the screen shows the text.
  bool Run(TerminalSession& s, std::string_view line, std::string_view shows) {
    driver.Step();
    driver.Type(line);
    driver.Press(toolkit::Key::Enter);
    // An empty text is found at position 0 of any screen, so Run with "" returns as soon as there
    // is a terminal. Tests use that for lines such as exit, whose effect they wait for separately.
    return testing::WaitFor([&] {
      driver.Step();
      auto term = termOf(s);
      return term && term->ScreenText().find(shows) != std::string::npos;
    });
  }
  toolkit::FrameDriver driver{{800, 500}};
};

// An empty shellType names no shell and leaves the choice to the session.
std::shared_ptr<model::Host> localHost(std::string shellType = "") {
  auto host = std::make_shared<model::Host>();
  host->Name = "本地终端";
  host->AuthType = model::auth_type::Local;
  host->ShellType = std::move(shellType);
  return host;
}

class LocalSessionTest : public ::testing::Test {
 protected:
  void SetUp() override { std::signal(SIGPIPE, SIG_IGN); }
  testing::TempHome home;
};

TEST_F(LocalSessionTest, StartsInHomeReportsTheExitAndRestartsWithFocus) {
  auto s = NewTerminalSession(localHost("sh"));
  int enters = 0;
  s->onTerminalEnter = [&](TerminalSession&) { ++enters; };
  // The request for focus is handed out once: the first call takes it and the second finds none. A
  // new session has one pending, and each Start leaves another.
  EXPECT_TRUE(s->consumePendingFocus());
  EXPECT_FALSE(s->consumePendingFocus());
  s->Start();
  ASSERT_TRUE(testing::WaitFor([&] { return s->isConnected(); })) << errorOf(*s);
  EXPECT_EQ(s->currentDir(), home.Path().string());
  EXPECT_TRUE(s->consumePendingFocus());
  EXPECT_FALSE(s->consumePendingFocus());

  Screen screen(*s);
  // The typed line holds $PWD unexpanded, so only the shell's output can contain the path.
  ASSERT_TRUE(screen.Run(*s, "echo at-$PWD", "at-" + home.Path().string()));
  // The hook counts Enter presses in the terminal, and so far one line has been sent.
  EXPECT_EQ(enters, 1);
  screen.Run(*s, "exit 3", "");
  ASSERT_TRUE(testing::WaitFor([&] { return !s->isConnected(); }));
  // The message says that the local terminal has exited, with exit code 3. A code other than 0
  // does not count as a clean end.
  EXPECT_EQ(errorOf(*s), "本地终端已退出 (退出码: 3)");
  EXPECT_FALSE(endedCleanly(*s));

  s->Start();
  ASSERT_TRUE(testing::WaitFor([&] { return s->isConnected(); })) << errorOf(*s);
  EXPECT_TRUE(s->consumePendingFocus());
  // A new start clears the message of the run before.
  EXPECT_EQ(errorOf(*s), "");

  // Disconnect sets its message, which says that the connection was closed on purpose, before it
  // returns. The shell's own end comes later from another side and must not overwrite it.
  s->Disconnect();
  EXPECT_EQ(errorOf(*s), "连接已主动断开") << "the closed shell's own end does not replace it";
  EXPECT_TRUE(endedCleanly(*s));
  EXPECT_NE(termOf(*s)->Transcript().find("at-" + home.Path().string()), std::string::npos)
      << "the first run's output, kept through the reconnect and the disconnect";
}

TEST_F(LocalSessionTest, StartOnARunningSessionChangesNothing) {
  // Only updates announced by Start itself count; the file panel's refresh announces its own
  // from a thread of its own.
  // The panel's refresh may announce itself after the test: the count outlives it.
  const auto caller = std::this_thread::get_id();
  auto updates = std::make_shared<std::atomic<int>>(0);
  auto s = NewTerminalSession(localHost());
  // Adds 1 only on the thread that runs the test, so updates announced by other threads leave the
  // count as it is.
  s->OnUpdate = [updates, caller] { *updates += std::this_thread::get_id() == caller ? 1 : 0; };
  s->Start();
  ASSERT_TRUE(testing::WaitFor([&] { return s->isConnected(); }));
  auto term = termOf(*s);
  const int before = *updates;
  s->Start();
  // The same terminal object and an unchanged count show that the second Start neither replaced
  // anything nor announced an update.
  EXPECT_EQ(termOf(*s), term);
  EXPECT_EQ(*updates, before);
}

TEST_F(LocalSessionTest, AShellThatCannotStartShowsItsReason) {
  auto s = NewTerminalSession(localHost("no-such-shell-here"));
  s->Start();
  // The session first counts as connected although the shell does not exist; the failure is looked
  // for only after a frame has been drawn.
  ASSERT_TRUE(testing::WaitFor([&] { return s->isConnected(); }));
  Screen screen(*s);
  screen.driver.Step();
  ASSERT_TRUE(testing::WaitFor([&] { return !s->isConnected(); }));
  // rfind with position 0 can match only at the very start, so this checks for the prefix, which
  // says that starting the terminal failed.
  EXPECT_EQ(errorOf(*s).rfind("启动终端失败: ", 0), 0u) << errorOf(*s);
  EXPECT_NE(errorOf(*s).find("no-such-shell-here"), std::string::npos) << errorOf(*s);
}

// The shell a pty cannot be had for: the carried BusyBox over pipes, with its line editing done
// by the program and typed ssh commands opened as sessions of their own.
class PipeShellSessionTest : public LocalSessionTest {
 protected:
  testing::ScopedEnv pipe{"CORVANE_PIPE_SHELL", "1"};
  // The base class is built first, so home already exists when this path is made from it.
  testing::ScopedEnv cache{"XDG_CACHE_HOME", (home.Path() / "cache").string()};
  testing::ScopedEnv chosen{"CORVANE_SHELL", std::nullopt};
};

TEST_F(PipeShellSessionTest, RunsBusyboxAndOpensTypedSshCommandsAsSessions) {
  auto s = NewTerminalSession(localHost());
  std::mutex mu;
  std::vector<model::Host> opened;
  s->OnSSHIntercept = [&](const model::Host& host) {
    // The handler and the checks below both take mu, so the list can be filled from another thread
    // than the test's.
    std::lock_guard lock(mu);
    opened.push_back(host);
  };
  s->Start();
  ASSERT_TRUE(testing::WaitFor([&] { return s->isConnected(); })) << errorOf(*s);
  Screen screen(*s);
  ASSERT_TRUE(screen.Run(*s, "echo \"$0 in $PWD\"", "sh in " + home.Path().string()));
  ASSERT_TRUE(screen.Run(*s, "ssh -p 2222 ops:pw@127.0.0.1", "正在为您开启原生连接"));
  std::lock_guard lock(mu);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].Address, "127.0.0.1");
  EXPECT_EQ(opened[0].Port, 2222);
  EXPECT_EQ(opened[0].Username, "ops");
  EXPECT_EQ(opened[0].Password, "pw");
  EXPECT_TRUE(opened[0].IsEphemeral);
}

TEST_F(PipeShellSessionTest, WithoutAHandlerAnSshLineRunsAsTyped) {
  auto s = NewTerminalSession(localHost());
  s->Start();
  ASSERT_TRUE(testing::WaitFor([&] { return s->isConnected(); })) << errorOf(*s);
  Screen screen(*s);
  // The semicolon runs echo whatever ssh returns, and its error output is dropped, so the test
  // passes on a machine without ssh too. ran-42 appears only once the shell has worked out 20+22.
  ASSERT_TRUE(screen.Run(*s, "ssh -V 2>/dev/null; echo ran-$((20+22))", "ran-42"));
  EXPECT_EQ(termOf(*s)->ScreenText().find("正在为您开启原生连接"), std::string::npos);
}

TEST_F(PipeShellSessionTest, AShellThatCannotStartFailsTheStart) {
  testing::ScopedEnv broken{"CORVANE_BUSYBOX", (home.Path() / "busybox").string()};
  // Plain text written without execute permission, so launching it fails with the system's
  // "Permission denied".
  testing::WriteBytes(home.Path() / "busybox", "not a program");
  auto s = NewTerminalSession(localHost("busybox"));
  s->Start();
  // Waits for the message and not for isConnected, which is false before the start as well and
  // would prove nothing. Over pipes the failure belongs to the start itself, so the session never
  // counts as connected.
  ASSERT_TRUE(testing::WaitFor([&] { return !errorOf(*s).empty(); }));
  EXPECT_EQ(errorOf(*s), "启动本地终端失败: 启动本地 Shell 失败 (" +
                             (home.Path() / "busybox").string() + "): Permission denied");
  EXPECT_FALSE(s->isConnected());
}

TEST_F(LocalSessionTest, EmptyTitlesAreIgnored) {
  auto s = NewTerminalSession(localHost("sh"));
  s->Start();
  ASSERT_TRUE(testing::WaitFor([&] { return s->isConnected(); }));
  Screen screen(*s);
  // The doubled backslashes reach the shell as \033 and \007, which its printf turns into the
  // escape sequence that sets a window title, first with an empty title and then with a real one.
  ASSERT_TRUE(
      screen.Run(*s, "printf '\\033]0;\\007'; printf '\\033]0;工作区\\007'; echo done", "done"));
  std::lock_guard lock(s->mu);
  EXPECT_EQ(s->ProgramTitle, "工作区");
  EXPECT_EQ(s->Title, s->Host->Name) << "the tab keeps its own name";
}

class RemoteSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::signal(SIGPIPE, SIG_IGN);
    ASSERT_TRUE(server.Started());
    key = server.MakeUserKey("id_session", "ed25519", false, "");
  }
  // Returns a session that is not started yet, so a test can still change its options and hooks.
  std::shared_ptr<TerminalSession> session(std::shared_ptr<model::Host> host) {
    host->Name = "测试主机";
    auto s = NewTerminalSession(std::move(host));
    s->dialOptions = ssh::testing::trustingOptions(server, dir.Path());
    return s;
  }

  testing::SshServer server;
  testing::TempDir dir;
  std::filesystem::path key;
};

TEST_F(RemoteSessionTest, ConnectsRunsCommandsEndsAndReconnects) {
  // The hook runs on the start thread and on the terminal's reader thread, and may still run
  // after the test, when a start outlives a failed assertion: what it touches is shared with it.
  struct Seen {
    std::mutex mu;
    std::vector<std::string> dirs;
  };
  auto seen = std::make_shared<Seen>();
  auto s = session(ssh::testing::keyHost(server, key));
  s->onDirChanged = [seen](TerminalSession&, const std::string& d) {
    std::lock_guard lock(seen->mu);
    seen->dirs.push_back(d);
  };
  auto dirsSeen = [&] {
    std::lock_guard lock(seen->mu);
    return seen->dirs;
  };
  s->Start();
  // Generous: under a sanitizer beside the transfer tests a start takes several seconds.
  ASSERT_TRUE(testing::WaitFor([&] { return s->isConnected(); }, 30s)) << errorOf(*s);
  {
    std::lock_guard lock(s->mu);
    EXPECT_TRUE(s->SFTPClient && s->TransferMgr);
    EXPECT_NE(s->CurrentDir, "");
  }
  // Kept to compare with the client after the second Start, which has to have made a new
  // connection.
  auto firstClient = s->Client;
  Screen screen(*s);
  ASSERT_TRUE(screen.Run(*s, "echo hi", "\nhi"));
  screen.Run(*s, "exit", "");
  ASSERT_TRUE(testing::WaitFor([&] { return !s->isConnected(); }, 30s));
  EXPECT_EQ(errorOf(*s), "远程连接已关闭 (退出码: 0)");
  // One call came with the directory at the start and one with an empty string at the end. Polled,
  // as the second may arrive after the session has stopped being connected.
  ASSERT_TRUE(testing::WaitFor([&] { return dirsSeen().size() == 2; }));
  EXPECT_EQ(dirsSeen().back(), "");

  s->Start();
  ASSERT_TRUE(testing::WaitFor([&] { return s->isConnected(); }, 30s)) << errorOf(*s);
  std::lock_guard lock(s->mu);
  EXPECT_NE(s->Client, firstClient);
}

// An end says whether the shell exited, with its status (0 is no fault), or the connection was
// lost without one; the terminal keeps what the shell wrote, and a reconnect shows it above.
TEST_F(RemoteSessionTest, AnEndSaysWhetherTheShellExitedOrTheConnectionWasLost) {
  // Of these ends only exit code 0 is clean. A shell killed by a signal leaves no exit status, so
  // it gets the same message as a lost connection. The LAST row writes just before it exits, which
  // checks that the final output is not cut off.
  struct Case {
    const char* command;  // empty: the server's processes for the connection are killed
    const char* shows;
    const char* message;
    bool clean;
  } cases[] = {
      {"exit", "", "远程连接已关闭 (退出码: 0)", true},
      {"exit 3", "", "远程连接已关闭 (退出码: 3)", false},
      {"exec sh -c 'echo LAST; exit 3'", "\nLAST", "远程连接已关闭 (退出码: 3)", false},
      {"kill -9 $$", "", "连接已断开", false},
      {"", "", "连接已断开", false},
  };
  // One session serves every row, so each Start after the first is a reconnect and the transcript
  // grows from row to row.
  auto s = session(ssh::testing::keyHost(server, key));
  Screen screen(*s);
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    s->Start();
    ASSERT_TRUE(testing::WaitFor([&] { return s->isConnected(); }, 30s)) << errorOf(*s);
    // run++ gives the first row MARK-100 and leaves run at 1, so the line typed below uses run - 1
    // and reads MARK-$((100+0)). The mark itself is therefore never typed and can only be the
    // shell's output.
    const std::string mark = "MARK-" + std::to_string(100 + run++);
    ASSERT_TRUE(screen.Run(*s, "echo MARK-$((100+" + std::to_string(run - 1) + "))", mark));
    if (*c.command == '\0') {
      server.KillSessions();
    } else {
      ASSERT_TRUE(screen.Run(*s, c.command, c.shows));
    }
    ASSERT_TRUE(testing::WaitFor([&] { return s->hasEnded(); }, 30s));
    EXPECT_EQ(errorOf(*s), c.message);
    EXPECT_EQ(endedCleanly(*s), c.clean);
    const std::string kept = termOf(*s)->Transcript();
    EXPECT_NE(kept.find(mark), std::string::npos) << kept;
    // Looked for in every row, so the first output has to survive all the reconnects.
    EXPECT_NE(kept.find("MARK-100"), std::string::npos) << "the first run's output, still above";
  }
}

TEST_F(RemoteSessionTest, AFailedLoginSaysWhy) {
  auto host = ssh::testing::keyHost(server, key);
  host->AuthType = model::auth_type::Password;
  host->Password = "wrong";
  auto s = session(host);
  s->dialOptions.askLogin = ssh::testing::cancellingUser();  // asked again: the user gives up
  s->Start();
  ASSERT_TRUE(testing::WaitFor([&] { return !errorOf(*s).empty(); }));
  EXPECT_EQ(errorOf(*s).rfind("SSH 连接失败: ", 0), 0u) << errorOf(*s);
  // Longer than the prefix alone, so a reason has to follow it.
  EXPECT_GT(errorOf(*s).size(), std::string("SSH 连接失败: ").size());
}

// Wherever a start hangs on the network, disconnecting and dropping the session (as closing its
// tab does) return at once; the start's thread ends soon after without keeping or announcing
// anything it built, the session is freed, and nothing stays open.
TEST_F(RemoteSessionTest, DisconnectAndDropReturnAtOnceWhereverTheStartHangs) {
  using testing::Hang;
  for (Hang where : {Hang::Lookup, Hang::Handshake, Hang::SftpReply}) {
    SCOPED_TRACE(testing::Describe(where));
    // Counted before anything of this round is opened, for the comparison at its end.
    const size_t fds = testing::OpenFds();
    auto hung = std::make_unique<testing::HungStart>(where);
    std::atomic<int> updates = 0;
    std::atomic<int> dirChanges = 0;
    auto s = NewTerminalSession(hung->Host());
    s->dialOptions = hung->Options();
    s->OnUpdate = [&updates] { ++updates; };
    s->onDirChanged = [&dirChanges](TerminalSession&, const std::string&) { ++dirChanges; };
    s->Start();
    // Goes on only when the start is really stuck at the chosen point, so Disconnect meets it
    // there.
    ASSERT_TRUE(hung->Reached());

    auto began = std::chrono::steady_clock::now();
    s->Disconnect();
    EXPECT_EQ(errorOf(*s), "连接已主动断开");
    // Watches the session without keeping it alive. After reset() only the start's thread could
    // still hold it, so an expired pointer later shows that this thread let go.
    std::weak_ptr<TerminalSession> dropped = s;
    s.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - began, 100ms);
    // Disconnect may announce changes itself, so the counts are taken after it; from here on they
    // must not move.
    const int updatesAfterDisconnect = updates;
    const int dirChangesAfterDisconnect = dirChanges;

    // The hang is still in place here, so the start's thread has to leave because of the
    // disconnect and not because the network answered.
    ASSERT_TRUE(testing::WaitFor([&] { return testing::ThreadsNamed("start") == 0; }));
    EXPECT_TRUE(dropped.expired());
    EXPECT_EQ(updates, updatesAfterDisconnect);
    EXPECT_EQ(dirChanges, dirChangesAfterDisconnect);
    hung->Release();
    // A thread stuck in a name lookup may outlast the start, so it is expected to end only after
    // the release.
    ASSERT_TRUE(testing::WaitFor([] { return testing::ThreadsNamed("lookup") == 0; }));
    // The helper's own descriptors must be closed before the count is compared with the first one.
    hung.reset();
    EXPECT_EQ(testing::OpenFds(), fds);
  }
}

}  // namespace
}  // namespace corvane::session
