/*
 * Checks reaching a target through a chain of SSH jump hosts. Servers and host records are made
 * once for the suite, and each case works on fresh copies of the records, so it may spoil them.
 * JumpChain follows the links from the target and gives the hops in dialling order, and
 * DialThrough connects through them one after another. The cases look at the route and its end, at
 * the error texts and at a whole session run over the chain.
 */
#include "session/jump_route.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>

#include "core/ssh/ssh_test_support.h"
#include "session/terminal_session.h"
#include "support/own_resources.h"
#include "support/sshd.h"
#include "support/wait.h"

namespace corvane::session {
namespace {

using namespace std::chrono_literals;
using corvane::testing::SshServer;
using corvane::testing::TempDir;

// Three servers: the target reached through two jump hosts, each host with its own key.
class JumpRouteTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::signal(SIGPIPE, SIG_IGN);
    const char* names[] = {"first", "second", "target"};
    for (int i = 0; i < 3; ++i) {
      servers[i] = std::make_unique<SshServer>();
      auto host = ssh::testing::keyHost(
          *servers[i],
          servers[i]->MakeUserKey(std::string("id_") + names[i], "ed25519", false, ""));
      host->ID = names[i];
      host->Name = names[i];
      // A copy by value, which reset() later draws on. Cases change only the copies in `hosts`.
      made[names[i]] = *host;
    }
    // The links point backwards, target to second to first, while the dialling goes first, second,
    // target.
    made["target"].JumpHostID = "second";
    made["second"].JumpHostID = "first";
  }
  static void TearDownTestSuite() {
    // Static pointers would otherwise keep the servers until the program ends.
    for (auto& server : servers) {
      server.reset();
    }
  }

  void SetUp() override {
    std::ofstream known(dir.Path() / "known_hosts");
    for (const auto& server : servers) {
      // Each hop shows a host key of its own, so the one file lists all three servers.
      known << server->KnownHostsLine() << "\n";
    }
    reset();
    options.knownHostsFile = (dir.Path() / "known_hosts").string();
    options.handshakeTimeout = 5s;
  }

  // The hosts as made, undoing what a case changed.
  void reset() {
    // Clearing and making new objects also brings back a host that a case erased.
    hosts.clear();
    for (const auto& [id, host] : made) {
      hosts[id] = std::make_shared<model::Host>(host);
    }
  }

  std::shared_ptr<const model::Host> byID(const std::string& id) const {
    auto found = hosts.find(id);
    // Null stands for a host that does not exist. JumpChain reports it as an error.
    return found != hosts.end() ? found->second : nullptr;
  }
  std::function<std::shared_ptr<const model::Host>(const std::string&)> lookup() const {
    // Looks into `hosts` at the time of the call, so it sees a case's changes. It holds `this` and
    // must not outlive the fixture.
    return [this](const std::string& id) { return byID(id); };
  }
  std::vector<std::shared_ptr<const model::Host>> chain() const {
    auto jumps = JumpChain(*hosts.at("target"), lookup());
    EXPECT_TRUE(jumps) << jumps.error().Message();
    return jumps ? *jumps : std::vector<std::shared_ptr<const model::Host>>{};
  }
  static bool dialled(const SshServer& via, const SshServer& to) {
    // "direct-tcpip" is the SSH channel type for a forwarded connection, and the port tells which
    // server it led to. The two texts are looked for separately, not on one line.
    return via.Log().find("direct-tcpip") != std::string::npos &&
           via.Log().find("port " + std::to_string(to.Port())) != std::string::npos;
  }

  static inline std::unique_ptr<SshServer> servers[3];
  TempDir dir;
  static inline std::map<std::string, model::Host> made;
  std::map<std::string, std::shared_ptr<model::Host>> hosts;
  ssh::DialOptions options;
};

TEST_F(JumpRouteTest, TheTargetIsReachedHopByHopAndTheRouteEndsWithIt) {
  // Counted before dialling, as the level to come back to.
  const size_t fds = testing::OpenFds();
  auto jumps = chain();
  ASSERT_EQ(jumps.size(), 2u);
  EXPECT_EQ(jumps[0]->ID, "first");
  EXPECT_EQ(jumps[1]->ID, "second");
  {
    // The client lives only in this block. Its end must take the whole route down with it.
    auto client = DialThrough(jumps, hosts["target"], options, {});
    ASSERT_TRUE(client) << client.error().Message();
    EXPECT_TRUE(dialled(*servers[0], *servers[1]));
    EXPECT_TRUE(dialled(*servers[1], *servers[2]));
    auto shell = (*client)->OpenTerminal(80, 24);
    EXPECT_TRUE(shell) << "a channel of the target through both hops";
  }
  // Polled, since the connections need not be gone the moment the client is destroyed.
  EXPECT_TRUE(testing::WaitFor([&] { return testing::OpenFds() <= fds; }))
      << "the jump hosts' connections and bridges end with the target's";
}

TEST_F(JumpRouteTest, FailuresNameTheHopOrTheChainsFault) {
  auto refusedKey = servers[1]->MakeUserKey("id_refused", "ed25519", false, "", false);
  // A refused key is told of the hop that refused it, second. A hop that cannot be reached is told
  // of the one that tried, first. The last two are faults of the chain itself: erasing first
  // leaves second's link pointing nowhere, and linking first to target closes the ring target,
  // second, first, target.
  struct Case {
    std::string name;
    std::function<void()> change;
    std::string message;
  } cases[] = {
      {"the second hop refuses its key", [&] { hosts["second"]->KeyPath = refusedKey.string(); },
       "跳板机 second (127.0.0.1:" + std::to_string(servers[1]->Port()) + "): SSH 协议握手失败"},
      {"the first hop cannot reach the next", [&] { hosts["second"]->Port = 1; },
       "跳板机 first (127.0.0.1:" + std::to_string(servers[0]->Port()) + ") 无法连接到 second"},
      {"a jump host that was deleted", [&] { hosts.erase("first"); }, "跳板机不存在"},
      {"a loop", [&] { hosts["first"]->JumpHostID = "target"; }, "跳板机形成循环"},
  };
  for (const auto& c : cases) {
    // Each change starts from a sound chain, so faults do not add up from case to case.
    reset();
    c.change();
    auto jumps = JumpChain(*hosts["target"], lookup());
    // A fault in the chain shows before anything is dialled. Both kinds of error end up in one
    // result, so the checks below serve all cases.
    auto client = jumps
                      ? DialThrough(*jumps, hosts["target"], options, {})
                      : util::Result<std::unique_ptr<ssh::Client>>(std::unexpected(jumps.error()));
    ASSERT_FALSE(client) << c.name;
    EXPECT_NE(client.error().Message().find(c.message), std::string::npos)
        << c.name << ": " << client.error().Message();
  }
}

TEST_F(JumpRouteTest, ASessionRunsItsTerminalAndFilesThroughTheChain) {
  auto s = NewTerminalSession(hosts["target"]);
  s->dialOptions = options;
  // The session finds the jump hosts by their IDs through this, so it is set before Start.
  s->hostByID = lookup();
  s->Start();
  // The lambda is run only when the assertion fails, so it reads the error text as it stands then.
  ASSERT_TRUE(testing::WaitFor([&] { return s->isConnected(); }, 30s)) << [&] {
    std::lock_guard lock(s->mu);
    return s->ErrorMsg;
  }();
  EXPECT_TRUE(testing::WaitFor([&] {
    std::lock_guard lock(s->mu);
    // The listing comes after the connection, so both conditions are polled under the lock.
    return s->SFTPClient != nullptr && !s->FileList.empty();
  })) << "the file panel lists the target's folder";
  s->Disconnect();
}

}  // namespace
}  // namespace corvane::session
