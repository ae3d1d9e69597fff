#include "core/ssh/login.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/ssh/client.h"
#include "core/ssh/ssh_test_support.h"
#include "support/prompting_server.h"
#include "support/ssh_agent.h"

namespace corvane::ssh {
namespace {

using corvane::testing::PromptingServer;
using corvane::testing::PromptRound;
using corvane::testing::SshAgent;
using corvane::testing::SshServer;
using corvane::testing::TempDir;

// Answers the questions from a list, keeping what was asked; runs out as a cancel.
struct ScriptedUser {
  explicit ScriptedUser(std::vector<std::optional<LoginAnswer>> answers = {})
      : answers(std::move(answers)) {}
  std::vector<std::optional<LoginAnswer>> answers;
  std::vector<LoginQuestion> asked;

  LoginAsker asker() {
    return [this](const LoginQuestion& q) -> std::optional<LoginAnswer> {
      asked.push_back(q);
      return asked.size() <= answers.size() ? answers[asked.size() - 1] : std::nullopt;
    };
  }
};

LoginAnswer reply(std::vector<std::string> replies, bool remember = false) {
  return {std::move(replies), remember};
}

class LoginTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = std::make_unique<SshServer>(); }
  static void TearDownTestSuite() { server.reset(); }

  std::shared_ptr<model::Host> host(const std::string& authType) const {
    auto h = std::make_shared<model::Host>();
    h->Address = "127.0.0.1";
    h->Port = server->Port();
    h->Username = SshServer::CurrentUser();
    h->AuthType = authType;
    return h;
  }

  DialOptions options(ScriptedUser* user = nullptr) const {
    DialOptions o = testing::trustingOptions(*server, dir.Path());
    if (user != nullptr) {
      o.askLogin = user->asker();
    }
    return o;
  }

  static inline std::unique_ptr<SshServer> server;
  TempDir dir;
};

TEST_F(LoginTest, TheAgentAndTheDefaultKeysLogInAHostWithoutAKeyFile) {
  auto known = server->MakeUserKey("id_agent", "ed25519", false, "");
  auto stranger = server->MakeUserKey("id_stranger", "ed25519", false, "", false);
  SshAgent agent(dir.Path(), {stranger, known});
  auto defaultKey = server->MakeUserKey("id_default", "ecdsa", false, "");

  struct Case {
    std::string name;
    std::string agentSocket;
    std::vector<std::string> defaultKeys;
    bool loggedIn;
  } cases[] = {
      {"the agent's second key", agent.socket, {}, true},
      {"a default key", "", {(dir.Path() / "absent").string(), defaultKey.string()}, true},
      {"an agent that is not running",
       (dir.Path() / "none.sock").string(),
       {defaultKey.string()},
       true},
      {"nothing the server takes", "", {stranger.string()}, false},
  };
  for (const auto& c : cases) {
    DialOptions o = options();
    o.agentSocket = c.agentSocket;
    o.defaultKeyFiles = c.defaultKeys;
    auto client = Client::Dial(host(std::string(model::auth_type::KeyFile)), o);
    EXPECT_EQ(static_cast<bool>(client), c.loggedIn)
        << c.name << ": " << (client ? "" : client.error().Message());
    if (!client) {
      EXPECT_TRUE(client.error().Is(util::ErrorKind::AuthenticationFailed)) << c.name;
    }
  }
}

TEST_F(LoginTest, AProtectedKeyAsksForItsPassphraseUntilItOpens) {
  auto key = server->MakeUserKey("id_asked", "ed25519", false, "right-pp");
  auto h = host(std::string(model::auth_type::KeyFile));
  h->KeyPath = key.string();

  ScriptedUser user({reply({"wrong"}), reply({"right-pp"}, true)});
  auto client = Client::Dial(h, options(&user));
  ASSERT_TRUE(client) << client.error().Message();
  ASSERT_EQ(user.asked.size(), 2u);
  EXPECT_EQ(user.asked[0].kind, LoginQuestion::Kind::Passphrase);
  EXPECT_EQ(user.asked[0].keyPath, key.string());
  EXPECT_EQ(user.asked[0].refused, "");
  EXPECT_EQ(user.asked[1].refused, "私钥密码不正确");
  ASSERT_TRUE((*client)->Learned().passphrase);
  EXPECT_EQ((*client)->Learned().passphrase->value, "right-pp");
  EXPECT_TRUE((*client)->Learned().passphrase->remember);

  struct Case {
    std::vector<std::optional<LoginAnswer>> answers;
    std::string message;
  } failures[] = {
      {{}, "已取消登录"},
      {{reply({"a"}), reply({"b"}), reply({"c"})}, "wrong pass phrase"},
  };
  for (const auto& c : failures) {
    ScriptedUser refusing(c.answers);
    client = Client::Dial(h, options(&refusing));
    ASSERT_FALSE(client);
    EXPECT_NE(client.error().Message().find(c.message), std::string::npos)
        << client.error().Message();
    EXPECT_TRUE(client.error().Is(util::ErrorKind::AuthenticationFailed));
  }

  // A protected key the server does not know is not worth a question: as with ssh, the
  // password is asked for next.
  auto unknown = server->MakeUserKey("id_unknown_pp", "ed25519", false, "pp", false);
  h->KeyPath = unknown.string();
  ScriptedUser cancelling;
  client = Client::Dial(h, options(&cancelling));
  EXPECT_FALSE(client);
  ASSERT_EQ(cancelling.asked.size(), 1u);
  EXPECT_EQ(cancelling.asked[0].kind, LoginQuestion::Kind::Password);
}

TEST_F(LoginTest, ACertificateBesideTheKeyIsOffered) {
  auto key = server->MakeUserKey("id_certified", "ed25519", false, "", false);
  auto h = host(std::string(model::auth_type::KeyFile));
  h->KeyPath = key.string();
  EXPECT_FALSE(Client::Dial(h, options()));
  server->SignUserKey(key);
  auto client = Client::Dial(h, options());
  EXPECT_TRUE(client) << client.error().Message();
}

TEST_F(LoginTest, APasswordIsAskedWhenNoneIsStoredOrTheStoredOneIsRefused) {
  if (!SshServer::HasPasswordAccount()) {
    GTEST_SKIP() << "the password account exists only when the tests run as root";
  }
  struct Case {
    std::string stored;
    std::string firstRefusal;
  } cases[] = {{"", ""}, {"stale password", "密码错误"}};
  for (const auto& c : cases) {
    auto h = host(std::string(model::auth_type::Password));
    h->Username = SshServer::kPasswordUser;
    h->Password = c.stored;
    ScriptedUser user({reply({"typo"}), reply({SshServer::kPassword}, true)});
    auto client = Client::Dial(h, options(&user));
    ASSERT_TRUE(client) << client.error().Message();
    ASSERT_EQ(user.asked.size(), 2u);
    EXPECT_EQ(user.asked[0].kind, LoginQuestion::Kind::Password);
    EXPECT_EQ(user.asked[0].target, std::string(SshServer::kPasswordUser) +
                                        "@127.0.0.1:" + std::to_string(server->Port()));
    EXPECT_EQ(user.asked[0].refused, c.firstRefusal);
    EXPECT_EQ(user.asked[1].refused, "密码错误");
    ASSERT_TRUE((*client)->Learned().password);
    EXPECT_EQ((*client)->Learned().password->value, SshServer::kPassword);
  }
}

TEST(LoginPromptsTest, TheServersPromptsAreAskedRoundByRound) {
  PromptingServer server({
      {"", "", {}},
      {"", "", {{"Password: ", false, "pw"}}},
      {"二次验证", "请输入手机上的验证码", {{"Verification code: ", true, "123456"}}},
  });
  ASSERT_TRUE(server.Started());
  TempDir dir;
  auto h = std::make_shared<model::Host>();
  h->Address = "127.0.0.1";
  h->Port = server.Port();
  h->Username = "someone";
  h->AuthType = std::string(model::auth_type::Password);
  DialOptions o;
  o.knownHostsFile = (dir.Path() / "known_hosts").string();
  corvane::testing::WriteBytes(o.knownHostsFile, server.KnownHostsLine() + "\n");

  struct Case {
    std::string name;
    std::string stored;
    std::vector<std::optional<LoginAnswer>> answers;
    size_t asked;
    std::string error;  // empty: logged in
  } cases[] = {
      {"the stored password answers the first prompt", "pw", {reply({"123456"})}, 1, ""},
      {"both asked", "", {reply({"pw"}, true), reply({"123456"})}, 2, ""},
      {"a wrong code asks again",
       "",
       {reply({"pw"}), reply({"000000"}), reply({"pw"}), reply({"123456"})},
       4,
       ""},
      {"cancelled", "", {reply({"pw"})}, 2, "已取消登录"},
  };
  for (const auto& c : cases) {
    h->Password = c.stored;
    ScriptedUser user(c.answers);
    o.askLogin = user.asker();
    auto client = Client::Dial(h, o);
    EXPECT_EQ(user.asked.size(), c.asked) << c.name;
    if (!c.error.empty()) {
      ASSERT_FALSE(client) << c.name;
      EXPECT_NE(client.error().Message().find(c.error), std::string::npos) << c.name;
      continue;
    }
    ASSERT_TRUE(client) << c.name << ": " << client.error().Message();
    const LoginQuestion& code = user.asked.back();
    EXPECT_EQ(code.kind, LoginQuestion::Kind::Challenge);
    EXPECT_EQ(code.title, "二次验证");
    EXPECT_EQ(code.instruction, "请输入手机上的验证码");
    ASSERT_EQ(code.prompts.size(), 1u);
    EXPECT_TRUE(code.prompts[0].echo);
    EXPECT_FALSE(code.canRemember);
  }
}

}  // namespace
}  // namespace corvane::ssh
