/*
 * Dials a real sshd, small fake listeners and a relay to check how a connection is made, how it
 * fails and how it ends. A test takes a host from the fixture, sets its credentials, adjusts the
 * dial options and passes both to Client::Dial, whose error text shows the stage that failed:
 * credentials, connecting or handshake. Later tests look past the result at process-wide traces,
 * namely open descriptors, lookup threads and the server's log. The server and its log are shared
 * by the suite, so log checks have to compare with an earlier reading.
 */
#include "core/ssh/client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "core/ssh/ssh_test_support.h"
#include "support/delay_relay.h"
#include "support/own_resources.h"
#include "support/process.h"
#include "support/stalled_resolver.h"
#include "support/wait.h"

namespace corvane::ssh {
namespace {

using corvane::testing::ReadBytes;
using corvane::testing::SshServer;
using corvane::testing::TempDir;
using corvane::testing::TempHome;

class ClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = std::make_unique<SshServer>(); }
  static void TearDownTestSuite() { server.reset(); }

  // Carries no credentials: a test must set AuthType and the matching fields before it can log in.
  // Each call makes a new object, so changes do not leak into other dials.
  std::shared_ptr<model::Host> host() const {
    auto h = std::make_shared<model::Host>();
    h->Address = "127.0.0.1";
    h->Port = server->Port();
    h->Username = SshServer::CurrentUser();
    return h;
  }

  DialOptions trusting() const { return testing::trustingOptions(*server, dir.Path()); }

  static inline std::unique_ptr<SshServer> server;
  TempDir dir;
};

// A loopback listener that accepts and then either stays silent or hangs up at once.
class FakeServer {
 public:
  // Binds to port 0, so the kernel picks a free port and getsockname reads it back. The socket
  // listens before the constructor returns, so a client may connect at once, even before the
  // thread reaches accept.
  explicit FakeServer(bool hangUp) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd, 4);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    // Takes a single connection. Later ones would stay in the backlog without being accepted.
    acceptor = std::thread([this, hangUp] {
      int peer = ::accept(fd, nullptr, nullptr);
      if (hangUp) {
        ::close(peer);
      } else {
        // Keeping the descriptor open is what makes the server silent: the peer sees a live
        // connection that sends nothing.
        accepted = peer;
      }
    });
  }
  // The order matters. On Linux the shutdown wakes an accept that is still blocked, without which
  // join would hang if nobody had connected. The listener is closed after the join, so the thread
  // cannot be left using a number that has been given to something else.
  ~FakeServer() {
    ::shutdown(fd, SHUT_RDWR);
    acceptor.join();
    ::close(fd);
    if (accepted >= 0) {
      ::close(accepted);
    }
  }
  int port = 0;

 private:
  int fd = -1;
  // Written by the acceptor thread and read in the destructor after the join, so it needs no lock.
  // It stays negative when the server hung up or nobody was accepted.
  int accepted = -1;
  std::thread acceptor;
};

TEST_F(ClientTest, LoginsByKeyInEveryFormat) {
  struct Case {
    const char* type;
    bool pem;
    const char* passphrase;
  } cases[] = {
      {"ed25519", false, ""},        {"ed25519", false, "pp-ed"}, {"ed25519", true, ""},
      {"ed25519", true, "pp-edpem"}, {"ecdsa", false, ""},        {"ecdsa", false, "pp-ec"},
      {"ecdsa", true, ""},           {"ecdsa", true, "pp-ecpem"}, {"rsa", false, ""},
      {"rsa", false, "pp-rsa"},      {"rsa", true, ""},           {"rsa", true, "pp-rsapem"},
  };
  for (const auto& c : cases) {
    // Every combination gets its own file name, for example "id_ecdsa_pem_pp", so that no key is
    // generated over another.
    std::string name =
        std::string("id_") + c.type + (c.pem ? "_pem" : "") + (*c.passphrase ? "_pp" : "");
    auto key = server->MakeUserKey(name, c.type, c.pem, c.passphrase);
    auto byFile = host();
    byFile->AuthType = model::auth_type::Key;
    byFile->KeyPath = key.string();
    byFile->Passphrase = c.passphrase;
    auto client = Client::Dial(byFile, trusting());
    EXPECT_TRUE(client) << name << ": " << client.error().Message();

    auto byContent = host();
    byContent->AuthType = model::auth_type::KeyContent;
    // The same key bytes go in as text, so a failure here but not above points to how the content
    // is handled and not to the key format.
    byContent->KeyContent = ReadBytes(key);
    byContent->Passphrase = c.passphrase;
    client = Client::Dial(byContent, trusting());
    EXPECT_TRUE(client) << name << " as content: " << client.error().Message();
  }
}

TEST_F(ClientTest, KeyProblemsFailBeforeAnyConnection) {
  auto protectedKey = server->MakeUserKey("id_protected", "ed25519", false, "secret");
  auto wrongPhrase = host();
  wrongPhrase->AuthType = model::auth_type::KeyFile;
  wrongPhrase->KeyPath = protectedKey.string();
  wrongPhrase->Port = 1;  // nothing listens: reaching the network would fail differently

  // A missing passphrase and a wrong one must be told apart, since the user has to do something
  // different in each case.
  struct Case {
    std::string passphrase;
    std::string message;
  } cases[] = {
      {"", "解析认证凭据失败: ssh: this private key is passphrase protected"},
      {"wrong",
       "解析认证凭据失败: ssh: cannot decrypt private key: wrong pass phrase or damaged "
       "key"},
  };
  for (const auto& c : cases) {
    wrongPhrase->Passphrase = c.passphrase;
    auto client = Client::Dial(wrongPhrase, trusting());
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error().Message(), c.message);
  }

  auto missing = host();
  missing->AuthType = model::auth_type::KeyFile;
  missing->KeyPath = (dir.Path() / "absent").string();
  auto client = Client::Dial(missing, trusting());
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().Message(), "解析认证凭据失败: 读取私钥文件失败 (" + missing->KeyPath +
                                          "): open " + missing->KeyPath +
                                          ": No such file or directory");

  auto garbage = host();
  garbage->AuthType = model::auth_type::KeyContent;
  garbage->KeyContent = "not a key";
  // Just the start of the text is compared, which leaves the wording of the parser's detail open.
  client = Client::Dial(garbage, trusting());
  ASSERT_FALSE(client);
  EXPECT_TRUE(client.error().Message().starts_with("解析认证凭据失败: ssh: cannot parse"));
}

TEST_F(ClientTest, KeyPathUnderHomeAndEmptyUserAsRoot) {
  if (SshServer::CurrentUser() != "root") {
    GTEST_SKIP() << "logging in as root needs the tests to run as root";
  }
  // Must stay alive during both dials, because "~/" is resolved against this home.
  TempHome home;
  auto key = server->MakeUserKey("id_home", "ed25519", false, "");
  std::filesystem::create_directories(home.Path() / ".ssh");
  std::filesystem::copy_file(key, home.Path() / ".ssh" / "id_home");
  auto h = host();
  // The empty name has to end up as root for the login to succeed, as the key was made for the
  // current user, who is root here.
  h->Username = "";
  h->AuthType = model::auth_type::KeyFile;
  h->KeyPath = "~/.ssh/id_home";
  auto client = Client::Dial(h, trusting());
  EXPECT_TRUE(client) << client.error().Message();

  h->KeyPath = "~";  // only "~/" is expanded
  client = Client::Dial(h, trusting());
  ASSERT_FALSE(client);
  EXPECT_NE(client.error().Message().find("读取私钥文件失败 (~)"), std::string::npos);
}

TEST_F(ClientTest, PasswordLogins) {
  if (!SshServer::HasPasswordAccount()) {
    GTEST_SKIP() << "the password account " << SshServer::kPasswordUser
                 << " exists only when the tests run as root";
  }
  auto h = host();
  h->Username = SshServer::kPasswordUser;
  h->AuthType = model::auth_type::Password;
  h->Password = SshServer::kPassword;
  auto client = Client::Dial(h, trusting());
  EXPECT_TRUE(client) << client.error().Message();

  h->Password = "wrong password";
  client = Client::Dial(h, trusting());
  ASSERT_FALSE(client);
  // Authentication failures are reported under the same prefix as handshake failures.
  EXPECT_TRUE(client.error().Message().starts_with("SSH 协议握手失败: "))
      << client.error().Message();
}

TEST_F(ClientTest, AddressAndCredentialChecksComeFirst) {
  struct Case {
    std::string address;
    std::string authType;
    std::string password;
    std::string message;
  } cases[] = {
      {"", "password", "pw", "主机地址不能为空"},
      {"127.0.0.1", "password", "", "解析认证凭据失败: 未提供有效的认证凭据 (密码或私钥)"},
      {"127.0.0.1", "local", "", "解析认证凭据失败: 未提供有效的认证凭据 (密码或私钥)"},
  };
  for (const auto& c : cases) {
    auto h = host();
    h->Address = c.address;
    h->AuthType = c.authType;
    h->Password = c.password;
    auto client = Client::Dial(h, trusting());
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error().Message(), c.message);
  }
}

TEST_F(ClientTest, ConnectFailuresNameTheTarget) {
  FakeServer closedPort(true);
  int port = closedPort.port;
  struct Case {
    std::string address;
    std::int64_t port;
    std::string prefix;
  } cases[] = {
      {"::1", 1, "无法连接到 [::1]:1: "},
      {"[::1]", 1, "无法连接到 [[::1]]:1: "},
      {"127.0.0.1", 0, "无法连接到 127.0.0.1:22: "},
      {"127.0.0.1", -5, "无法连接到 127.0.0.1:22: "},
  };
  for (const auto& c : cases) {
    auto h = host();
    h->Address = c.address;
    h->Port = c.port;
    h->AuthType = model::auth_type::Password;
    h->Password = "pw";
    auto client = Client::Dial(h, trusting());
    ASSERT_FALSE(client);
    EXPECT_TRUE(client.error().Message().starts_with(c.prefix)) << client.error().Message();
  }
  (void)port;
}

// The connect limit covers the name lookup: a lookup that never answers fails the dial in
// time and is left to finish on its own.
TEST_F(ClientTest, ALookupThatNeverAnswersEndsAtTheConnectLimit) {
  corvane::testing::StalledResolver stalled;
  auto h = host();
  h->Address = "stalled.invalid";
  h->AuthType = model::auth_type::Password;
  h->Password = "pw";
  DialOptions options = trusting();
  options.connectTimeout = std::chrono::milliseconds(300);
  // Replaces the name lookup with one that blocks until Release.
  options.resolve = stalled.Hook();
  auto client = Client::Dial(h, options);
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().Message(),
            "无法连接到 stalled.invalid:" + std::to_string(server->Port()) +
                ": lookup stalled.invalid: timed out");
  // Shows that the limit ran out inside the lookup and not before it began.
  EXPECT_TRUE(stalled.Entered());
  // The dial has returned while its lookup thread is still blocked. It can end only after this, so
  // waiting for the thread count to reach zero must come later.
  stalled.Release();
  EXPECT_TRUE(
      corvane::testing::WaitFor([] { return corvane::testing::ThreadsNamed("lookup") == 0; }));
}

TEST_F(ClientTest, SilentOrHangingUpServersFailTheHandshakeInTime) {
  // The silent server accepts and never sends anything, so only the handshake limit can end that
  // dial. The other one fails as soon as the connection is closed.
  for (bool hangUp : {false, true}) {
    FakeServer fake(hangUp);
    auto h = host();
    h->Port = fake.port;
    h->AuthType = model::auth_type::Password;
    h->Password = "pw";
    DialOptions options = trusting();
    options.handshakeTimeout = std::chrono::milliseconds(300);
    auto client = Client::Dial(h, options);
    ASSERT_FALSE(client);
    EXPECT_TRUE(client.error().Message().starts_with("SSH 协议握手失败: "))
        << client.error().Message();
  }
}

// Every way out of a connection closes its socket, once.
TEST_F(ClientTest, NoSocketOutlivesItsConnection) {
  // Listing the directory opens a descriptor too, but it is counted in each call alike and cancels
  // out in the comparisons.
  auto openFds = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
  };
  auto key = server->MakeUserKey("id_sockets", "ed25519", false, "");
  FakeServer hangingUp(true);
  // Taken after the key and the listener exist, so that what they hold open is part of the
  // baseline.
  auto before = openFds();

  auto quiet = testing::keyHost(*server, key);
  quiet->Port = hangingUp.port;
  DialOptions shortWait = trusting();
  shortWait.handshakeTimeout = std::chrono::milliseconds(200);
  EXPECT_FALSE(Client::Dial(quiet, shortWait));
  EXPECT_EQ(openFds(), before) << "hanging up";

  DialOptions untrusting;  // no known key and nobody to ask: refused
  EXPECT_FALSE(Client::Dial(testing::keyHost(*server, key), untrusting));
  EXPECT_EQ(openFds(), before) << "refused";

  auto client = Client::Dial(testing::keyHost(*server, key), trusting());
  ASSERT_TRUE(client) << client.error().Message();
  // Destroys the client without calling Close first, so the destructor alone has to release the
  // socket.
  client->reset();
  EXPECT_EQ(openFds(), before);
}

// A server that ends the connection makes libssh close the socket itself; closing it again would
// close whatever the process opened next under the same number.
TEST_F(ClientTest, ASocketTheServerClosedIsNotClosedAgain) {
  auto key = server->MakeUserKey("id_dropped", "ed25519", false, "");
  auto client = Client::Dial(testing::keyHost(*server, key), trusting());
  ASSERT_TRUE(client) << client.error().Message();
  auto term = (*client)->OpenTerminal(80, 24);
  ASSERT_TRUE(term) << term.error().Message();
  server->KillSessions();
  char buf[256];
  // Reads until an error or the end of the stream, so the client has noticed the drop before the
  // next descriptor is opened.
  for (auto n = (*term)->Read(buf, sizeof buf); n && *n > 0; n = (*term)->Read(buf, sizeof buf)) {
  }
  // If the drop freed the socket's number, this descriptor may well receive it, and a second close
  // during the resets below would then hit it.
  int opened = ::open("/dev/null", O_RDONLY);  // takes the lowest free number
  ASSERT_GE(opened, 0);
  term->reset();
  client->reset();
  // F_GETFD fails on a closed descriptor, which makes it a cheap check that the number is still
  // valid.
  EXPECT_NE(::fcntl(opened, F_GETFD), -1) << "what was opened after the drop is still open";
  ::close(opened);
}

TEST_F(ClientTest, KeepAliveIsSentEveryIntervalUntilClose) {
  auto key = server->MakeUserKey("id_keepalive", "ed25519", false, "");
  DialOptions options = trusting();
  options.liveness.probeAfterSilence = std::chrono::milliseconds(50);
  auto countKeepAlives = [] {
    std::string log = server->Log();
    size_t count = 0;
    // Advancing by one past each match keeps find from returning the same place again.
    for (size_t at = 0;
         (at = log.find("rtype keepalive@openssh.com want_reply 1", at)) != std::string::npos;
         ++at) {
      ++count;
    }
    return count;
  };
  // Other tests share this log, so only the growth from here on counts.
  size_t before = countKeepAlives();
  auto start = std::chrono::steady_clock::now();
  auto client = Client::Dial(testing::keyHost(*server, key), options);
  ASSERT_TRUE(client) << client.error().Message();
  // Ten requests at 50 ms take about half a second. The ten-second cap keeps the loop from running
  // forever if none are sent.
  while (countKeepAlives() < before + 10 &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE((*client)->Close());
  auto elapsed = std::chrono::steady_clock::now() - start;
  size_t sent = countKeepAlives() - before;
  // Computed after Close, so the time covers the whole life of the connection. After 520 ms there
  // are 10 full intervals and at most 21 requests are accepted; the margin allows for timing
  // jitter while still catching a client that sends without pause.
  size_t ticks = static_cast<size_t>(elapsed / options.liveness.probeAfterSilence);
  EXPECT_GE(sent, 10u);
  EXPECT_LE(sent, 2 * ticks + 1) << "requests keep to the interval";
}

// OpenSSH refuses the keep-alive request it does not know; a refusal is an answer all the same,
// so an idle link stays up, and only a server that says nothing at all is given up on.
TEST_F(ClientTest, ALinkIsLostOnlyWhenTheServerFallsSilent) {
  using namespace std::chrono_literals;
  corvane::testing::DelayRelay relay(server->Port(), 0ms);
  auto through =
      testing::keyHost(*server, server->MakeUserKey("id_liveness", "ed25519", false, ""));
  // The connection goes through the relay, so that the test can cut off the answers while the TCP
  // connection stays up.
  through->Port = relay.Port();
  DialOptions options = trusting();
  // Host keys are looked up by address and port, and the relay listens on a different port than
  // sshd. The server's key therefore has to be recorded under the relay's port, or the dial would
  // meet an unknown host.
  std::ofstream(options.knownHostsFile)
      << "[127.0.0.1]:" << relay.Port() << " " << server->HostPublicKey() << "\n";
  options.liveness = {.probeAfterSilence = 100ms, .deadAfterSilence = 800ms};
  auto client = Client::Dial(through, options);
  ASSERT_TRUE(client) << client.error().Message();
  auto term = (*client)->OpenTerminal(80, 24);
  ASSERT_TRUE(term) << term.error().Message();

  // Two seconds is more than twice the 800 ms after which silence counts as a loss, so the link
  // survives only if the probes' refusals are taken as answers.
  std::this_thread::sleep_for(2s);
  EXPECT_FALSE((*client)->SshClient()->Lost()) << "an idle link whose server answers";

  relay.GoSilent();
  // The allowance is far above 800 ms, so a slow machine does not fail the test. What is checked
  // is that the loss is noticed, not how quickly.
  EXPECT_TRUE(corvane::testing::WaitFor([&] { return (*client)->SshClient()->Lost(); }, 20s));

  // This client bypasses the relay, which is silent by now and would not let a new handshake
  // through.
  auto closed = Client::Dial(
      testing::keyHost(*server, server->MakeUserKey("id_closed", "ed25519", false, "")),
      trusting());
  ASSERT_TRUE(closed) << closed.error().Message();
  ASSERT_TRUE((*closed)->Close());
  EXPECT_FALSE((*closed)->SshClient()->Lost()) << "closed on purpose";
}

}  // namespace
}  // namespace corvane::ssh
