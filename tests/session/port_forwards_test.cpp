/*
 * Runs port forwards of a terminal session against an SSH server and an echo server, both started
 * by the fixture. Each test gives a list of forwards to connect(), which puts them on the host,
 * starts the session and waits until it is connected. From then on the tests poll the forwards'
 * statuses, because the states change in the background, and push bytes through the ports that
 * report Listening. Statuses are read by position, in the order the forwards were given. The cases
 * cover the three kinds of forward, a port that is taken, switching off and on, many transfers at
 * once and a lost link.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/ssh/ssh_test_support.h"
#include "session/terminal_session.h"
#include "support/echo_server.h"
#include "support/sshd.h"
#include "support/temp_home.h"
#include "support/wait.h"

namespace corvane::session {
namespace {

using namespace std::chrono_literals;
using model::Forward;
using model::ForwardKind;

// The i / 251 term keeps the bytes from repeating every 256: offset 0 gives 0, but offset 256
// gives 1792 + 1 = 1793, whose low byte is 1. The whole pattern repeats only after 251 * 256 =
// 64256 bytes, which is no multiple of a usual buffer size, so a block that is dropped or swapped
// changes the result.
std::string pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  }
  return bytes;
}

// A forward from `port` (0: any free one) to the echo server, or a SOCKS proxy.
Forward forward(ForwardKind kind, int port, int targetPort = 0) {
  Forward made;
  made.Kind = kind;
  made.BindPort = port;
  // A SOCKS client names its target in each request, so a Dynamic forward carries none and
  // targetPort is ignored.
  if (kind != ForwardKind::Dynamic) {
    made.TargetHost = "127.0.0.1";
    made.TargetPort = targetPort;
  }
  return made;
}

// A session of the fixture's server whose host asks for `forwards`, and an echo server for
// the forwarded connections to reach.
class PortForwardsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Writing to a socket whose peer has gone would otherwise end the whole test process; ignored,
    // the write fails with an error instead.
    std::signal(SIGPIPE, SIG_IGN);
    ASSERT_TRUE(server.Started());
  }
  void TearDown() override {
    // Null when SetUp failed, since TearDown runs even then and connect() was never reached.
    if (s) {
      s->Disconnect();
    }
  }

  // Everything is set before Start, so the first connection already asks for the forwards. A
  // failed ASSERT in here leaves only this helper, not the test that called it.
  void connect(std::vector<Forward> forwards) {
    auto host =
        ssh::testing::keyHost(server, server.MakeUserKey("id_forward", "ed25519", false, ""));
    host->Forwards = std::move(forwards);
    s = NewTerminalSession(host);
    s->dialOptions = ssh::testing::trustingOptions(server, dir.Path());
    // Short times, so that a dead link is noticed and retried within the waits of the tests.
    s->dialOptions.liveness = {.probeAfterSilence = 300ms, .deadAfterSilence = 3s};
    s->reconnectPlan = {.firstWait = 100ms, .longestWait = 400ms, .giveUpAfter = 60s};
    s->Start();
    ASSERT_TRUE(testing::WaitFor([&] { return s->isConnected(); }, 30s));
  }

  // Asks the session for its forwards on every call, so a poll that spans a reconnect reads
  // whatever the session holds at that moment.
  std::vector<ForwardStatus> statuses() { return s->CurrentForwards()->Statuses(); }

  // Waits until every forward listens; the ports they listen on, in order.
  std::vector<int> listening() {
    std::vector<int> ports;
    const bool all = testing::WaitFor(
        [&] {
          // The condition runs many times; without this, ports from an attempt that stopped
          // halfway would stay in the list.
          ports.clear();
          for (const auto& status : statuses()) {
            if (status.state != ForwardState::Listening) {
              return false;
            }
            ports.push_back(status.port);
          }
          return true;
        },
        20s);
    // Built after the wait, so a failure prints each forward's state number and reason as they are
    // then. On a timeout the returned list stops before the first forward that was not listening,
    // which is why callers check its size.
    std::string states;
    for (const auto& status : statuses()) {
      states += model::DescribeForward(status.forward) + ": " +
                std::to_string(static_cast<int>(status.state)) + " " + status.reason + "\n";
    }
    EXPECT_TRUE(all) << states;
    return ports;
  }

  // Bytes sent through a local port come back whole, and the peer's end comes after them.
  void expectEcho(int port, size_t size) {
    const int socket = testing::ConnectLocal(port);
    ASSERT_GE(socket, 0);
    const std::string sent = pattern(size);
    const std::string received = testing::ExchangeAll(socket, sent);
    // Compared as a plain bool, since EXPECT_EQ would print megabytes of binary data on a
    // mismatch.
    EXPECT_TRUE(received == sent) << "through port " << port << ": " << received.size() << " of "
                                  << sent.size() << " bytes came back";
    ::close(socket);
  }

  testing::SshServer server;
  testing::TempDir dir;
  testing::EchoServer echo;
  std::shared_ptr<TerminalSession> s;
};

TEST_F(PortForwardsTest, LocalRemoteAndDynamicForwardsCarryDataBothWaysAndEndHalfByHalf) {
  // The local and SOCKS forwards ask for port 0 and their real port is read from the status; the
  // remote one names a free port up front.
  connect({
      forward(ForwardKind::Local, 0, echo.Port()),
      forward(ForwardKind::Remote, testing::FreeLocalPort(), echo.Port()),
      forward(ForwardKind::Dynamic, 0),
  });
  const std::vector<int> ports = listening();
  ASSERT_EQ(ports.size(), 3u);

  // 3 << 20 is 3 MiB.
  expectEcho(ports[0], 3 << 20);
  // The server listens on its loopback address; the fixture's server is this machine.
  expectEcho(ports[1], 1 << 20);

  // A SOCKS5 client names the target by host name, which the server looks up.
  const int socket = testing::ConnectLocal(ports[2]);
  ASSERT_GE(socket, 0);
  const std::string name = "localhost";
  // Greeting and request go out together, without waiting for the first reply. 5, 1, 0 offers one
  // method, no authentication; 5, 1, 0, 3 asks to connect to a host name, whose length byte (9 for
  // localhost) comes before it.
  std::string request = {5, 1, 0, 5, 1, 0, 3, static_cast<char>(name.size())};
  request += name;
  // The port goes high byte first: 8080 is 0x1f90 and is sent as 0x1f, 0x90.
  request += {static_cast<char>(echo.Port() >> 8), static_cast<char>(echo.Port() & 0xff)};
  const std::string early = "sent before the answer";
  const std::string answer = testing::ExchangeAll(socket, request + early);
  ::close(socket);
  // Two bytes answer the greeting and ten the request (four of header, four of address, two of
  // port), so the echoed data begins at offset 12. Byte 3 is the second byte of the request's
  // reply, its result code.
  ASSERT_GE(answer.size(), 12u);
  EXPECT_EQ(answer.substr(0, 2), std::string({5, 0}));  // no authentication
  EXPECT_EQ(answer[3], 0) << "the CONNECT succeeded";
  EXPECT_EQ(answer.substr(12), early);

  // Polled, as the count may drop a little after the client has closed its socket.
  EXPECT_TRUE(testing::WaitFor([&] {
    return std::ranges::all_of(statuses(),
                               [](const auto& status) { return status.connections == 0; });
  })) << "every connection ended";
}

TEST_F(PortForwardsTest, ATakenPortFailsWithItsReasonAndTheOthersRun) {
  // Port 0 in the zeroed address lets the system pick a free port; getsockname then writes the
  // chosen one back into address. The socket stays open, so the forward finds the port in use.
  const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), length), 0);
  ::listen(taken, 1);
  ::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length);
  const int port = ntohs(address.sin_port);

  // Nothing in the test connects through the first forward, so its target port 9 is never dialled.
  connect({forward(ForwardKind::Local, port, 9), forward(ForwardKind::Local, 0, echo.Port())});
  ASSERT_TRUE(testing::WaitFor(
      [&] {
        auto now = statuses();
        // The size is checked first, as the indexing after it needs both entries.
        return now.size() == 2 && now[0].state == ForwardState::Failed &&
               now[1].state == ForwardState::Listening;
      },
      20s));
  EXPECT_EQ(statuses()[0].reason, "端口 " + std::to_string(port) + " 已被占用");
  expectEcho(statuses()[1].port, 1000);

  // The port freed, switching the forward on again takes it.
  ::close(taken);
  s->CurrentForwards()->SetOn(0, true);
  EXPECT_TRUE(testing::WaitFor([&] { return statuses()[0].state == ForwardState::Listening; }, 20s))
      << statuses()[0].reason;
}

TEST_F(PortForwardsTest, AForwardStopsAndStartsAndOneAddedForTheSessionRuns) {
  const int port = testing::FreeLocalPort();
  connect({forward(ForwardKind::Local, port, echo.Port())});
  listening();
  auto forwards = s->CurrentForwards();
  forwards->SetOn(0, false);
  ASSERT_TRUE(testing::WaitFor([&] { return statuses()[0].state == ForwardState::Off; }, 20s));
  // Retried until connecting fails, which shows that the listener itself is gone and not only the
  // reported state. Closing the -1 of a failed connect does nothing.
  EXPECT_TRUE(testing::WaitFor([&] {
    const int socket = testing::ConnectLocal(port);
    ::close(socket);
    return socket < 0;
  }));

  forwards->Add(forward(ForwardKind::Dynamic, 0));
  // The fixed port lets the restarted forward be checked for the same number; the added one takes
  // any free port and comes second in the list.
  forwards->SetOn(0, true);
  const std::vector<int> ports = listening();
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[0], port);
  expectEcho(port, 1000);
  EXPECT_FALSE(statuses()[1].saved);
}

TEST_F(PortForwardsTest, ManyConnectionsAtOnceLeaveTheTerminalResponsive) {
  connect({forward(ForwardKind::Local, 0, echo.Port())});
  const int port = listening().at(0);
  std::vector<std::future<bool>> transfers;
  for (int i = 0; i < 24; ++i) {
    // std::launch::async gives each transfer its own thread; a deferred one would run only at
    // get(), one after another. The sizes run from 1048576 to 1048599 bytes, all different, so
    // answers swapped between two connections would not match.
    transfers.push_back(std::async(std::launch::async, [port, i] {
      const int socket = testing::ConnectLocal(port);
      const std::string sent = pattern((1 << 20) + static_cast<size_t>(i));
      const bool same = socket >= 0 && testing::ExchangeAll(socket, sent) == sent;
      ::close(socket);
      return same;
    }));
  }
  std::shared_ptr<ssh::TerminalConn> shell;
  std::shared_ptr<toolkit::terminal::View> term;
  {
    // Both pointers are taken under the session's lock and used after it is released, so the
    // waiting below does not hold up the session.
    std::lock_guard lock(s->mu);
    shell = s->TermConn;
    term = s->Term;
  }
  // The typed line contains $((6*7)), not 42, so the text searched for can come only from the
  // shell's output and not from the echo of the input.
  ASSERT_TRUE(shell->Write("echo $((6*7))forwarded\n"));
  EXPECT_TRUE(testing::WaitFor(
      [&] { return term->ScreenText().find("42forwarded") != std::string::npos; }, 20s));
  for (auto& transfer : transfers) {
    EXPECT_TRUE(transfer.get());
  }
  EXPECT_GE(echo.Accepted(), 24);
}

TEST_F(PortForwardsTest, ForwardsComeBackAfterTheLinkIsLostAndStopWithTheSession) {
  const int port = testing::FreeLocalPort();
  connect({forward(ForwardKind::Local, port, echo.Port())});
  listening();
  server.KillSessions();
  // Right after the kill the session may still count as connected to the old link. Without first
  // waiting for the loss, the next wait could pass at once and the test would check nothing.
  ASSERT_TRUE(testing::WaitFor(
      [&] {
        std::lock_guard lock(s->mu);
        return s->ReconnectAttempt > 0 || !s->Connected;
      },
      20s));
  ASSERT_TRUE(testing::WaitFor([&] { return s->isConnected(); }, 30s));
  listening();
  expectEcho(port, 1000);

  s->Disconnect();
  // After a disconnect the forward is Waiting, not Off: Off is what SetOn(0, false) gives.
  EXPECT_TRUE(testing::WaitFor([&] { return statuses()[0].state == ForwardState::Waiting; }, 20s));
  EXPECT_TRUE(testing::WaitFor([&] {
    const int socket = testing::ConnectLocal(port);
    ::close(socket);
    return socket < 0;
  }));
}

}  // namespace
}  // namespace corvane::session
