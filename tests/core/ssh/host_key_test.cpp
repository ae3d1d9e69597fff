/*
 * Checks how the host key is judged during a dial, by preparing a known_hosts file and watching
 * three results: whether the dial succeeds, which questions were asked and what the file holds
 * afterwards. The dial helper connects them: it writes the given lines, installs a callback that
 * records each question and gives a fixed answer, then connects. Both the file and the list of
 * questions last for a whole test, so repeated dials build on each other unless the test clears
 * them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/ssh/client.h"
#include "core/ssh/ssh_test_support.h"
#include "support/process.h"

namespace corvane::ssh {
namespace {

using corvane::testing::ReadBytes;
using corvane::testing::RunCommand;
using corvane::testing::SshServer;
using corvane::testing::TempDir;
using corvane::testing::TempHome;

class HostKeyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = std::make_unique<SshServer>();
    key = server->MakeUserKey("id_hostkey", "ed25519", false, "");
  }
  static void TearDownTestSuite() { server.reset(); }

  // Dials with our own known_hosts holding `lines`; counts and answers the questions asked.
  util::Result<std::unique_ptr<Client>> dial(const std::string& lines, bool agree) {
    // Empty lines leave the file as it is, which lets a second dial see what the first recorded.
    // Otherwise the old content is replaced.
    if (!lines.empty()) {
      std::ofstream(knownHosts) << lines;
    }
    DialOptions options;
    options.knownHostsFile = knownHosts.string();
    options.confirmHostKey = [this, agree](const HostKeyQuestion& q) {
      questions.push_back(q);
      return agree;
    };
    return Client::Dial(testing::keyHost(*server, key), options);
  }

  // The bracketed form that known_hosts uses for ports other than 22. The question put to the user
  // shows the same address without brackets.
  std::string target() const { return "[127.0.0.1]:" + std::to_string(server->Port()); }

  // Another valid key of the given type, as "type base64".
  std::string otherKey(const std::string& type) {
    auto path = dir.Path() / ("other_" + type);
    RunCommand({"ssh-keygen", "-q", "-t", type, "-N", "", "-f", path.string()});
    std::istringstream fields(ReadBytes(path.string() + ".pub"));
    std::string t, blob;
    // The third field, the comment, is left out so that a caller can append its own line ending.
    fields >> t >> blob;
    return t + " " + blob;
  }

  static inline std::unique_ptr<SshServer> server;
  static inline std::filesystem::path key;
  TempDir dir;
  // Initialised from dir, so it must be declared after it.
  std::filesystem::path knownHosts = dir.Path() / "known_hosts";
  std::vector<HostKeyQuestion> questions;
};

TEST_F(HostKeyTest, FirstContactAsksOnceAndRecordsTheKey) {
  auto client = dial("", true);
  ASSERT_TRUE(client) << client.error().Message();
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].target, "127.0.0.1:" + std::to_string(server->Port()));
  EXPECT_EQ(questions[0].keyType, "ssh-ed25519");
  EXPECT_TRUE(questions[0].fingerprint.starts_with("SHA256:"));

  struct stat st {};
  ASSERT_EQ(::stat(knownHosts.c_str(), &st), 0);
  // Readable and writable by the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadBytes(knownHosts), server->KnownHostsLine() + "\n");

  client = dial("", true);
  ASSERT_TRUE(client);
  // The count is still the one from the first dial, since the list was not cleared.
  EXPECT_EQ(questions.size(), 1u) << "a recorded key is not asked about again";
}

TEST_F(HostKeyTest, RefusedFirstContactFailsWithoutRecording) {
  auto client = dial("", false);
  ASSERT_FALSE(client);
  EXPECT_TRUE(client.error().Message().starts_with("SSH 协议握手失败: 未信任主机 " + target()))
      << client.error().Message();
  // A refusal must not even create an empty file.
  EXPECT_FALSE(std::filesystem::exists(knownHosts));
}

TEST_F(HostKeyTest, AcceptedAndAskedCases) {
  std::string hostKey = server->HostPublicKey();
  std::string otherPort = "[127.0.0.1]:1 " + hostKey + "\n";
  std::string wildcard = "[127.0.0.*]:" + std::to_string(server->Port()) + " " + hostKey + "\n";
  // The first pattern matches the server at any port, but the exclusion after it takes this exact
  // target out again, so the line as a whole does not apply and the user is asked.
  std::string negated =
      "[127.0.0.*]:*,![127.0.0.1]:" + std::to_string(server->Port()) + " " + hostKey + "\n";
  std::string comment = "# " + server->KnownHostsLine() + "\n";
  struct Case {
    std::string name;
    std::string lines;
    size_t questions;
  } cases[] = {
      {"known only for another port", otherPort, 1},
      {"wildcard pattern", wildcard, 0},
      {"negated pattern", negated, 1},
      {"commented out", comment, 1},
  };
  for (const auto& c : cases) {
    // An accepted question records the key, which would make the following cases pass without a
    // question.
    std::filesystem::remove(knownHosts);
    questions.clear();
    auto client = dial(c.lines, true);
    EXPECT_TRUE(client) << c.name;
    EXPECT_EQ(questions.size(), c.questions) << c.name;
  }
}

TEST_F(HostKeyTest, HashedEntryIsUnderstood) {
  std::ofstream(knownHosts) << server->KnownHostsLine() << "\n";
  auto hashed = RunCommand({"ssh-keygen", "-H", "-f", knownHosts.string()});
  ASSERT_EQ(hashed.status, 0) << hashed.output;
  // Makes sure the plain host name is really gone, so that success below can come only from
  // matching the hash.
  ASSERT_TRUE(ReadBytes(knownHosts).starts_with("|1|"));
  auto client = dial("", true);
  EXPECT_TRUE(client) << client.error().Message();
  EXPECT_TRUE(questions.empty());
}

TEST_F(HostKeyTest, ChangedOtherTypeAndRevokedKeysAreRefusedBeforeLogin) {
  // Each dial would answer yes, so a refusal together with no questions shows that the user gets
  // no chance to override these. The revoked case also lists the same key as known, and the
  // revocation wins although both lines match.
  struct Case {
    std::string name;
    std::string lines;
    std::string cause;
  } cases[] = {
      {"regenerated", target() + " " + otherKey("ed25519") + "\n", "主机密钥已变更: "},
      {"other type", target() + " " + otherKey("ecdsa") + "\n", "主机密钥已变更: "},
      {"revoked", "@revoked * " + server->HostPublicKey() + "\n" + server->KnownHostsLine() + "\n",
       "主机密钥已被吊销: "},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(knownHosts);
    // The log keeps growing over the suite, so just the part written after this point is searched.
    size_t logBefore = server->Log().size();
    auto client = dial(c.lines, true);
    ASSERT_FALSE(client) << c.name;
    EXPECT_TRUE(client.error().Message().starts_with("SSH 协议握手失败: " + c.cause))
        << c.name << ": " << client.error().Message();
    EXPECT_TRUE(questions.empty()) << c.name;
    std::string seen = server->Log().substr(logBefore);
    EXPECT_EQ(seen.find("userauth-request"), std::string::npos)
        << c.name << ": no login may be attempted\n"
        << seen;
  }
  size_t logBefore = server->Log().size();
  ASSERT_TRUE(dial(server->KnownHostsLine() + "\n", true));
  EXPECT_NE(server->Log().substr(logBefore).find("userauth-request"), std::string::npos)
      << "the server logs login attempts, so their absence above means something";
}

TEST_F(HostKeyTest, AppendingAfterALineWithoutNewlineKeepsBothLines) {
  // The entry is for another host, so the server's key is still unknown and gets appended. Without
  // a newline put in between, the two entries would run together into one line and both would be
  // lost.
  std::string first = "other.example " + otherKey("ed25519");
  auto client = dial(first, true);  // no final newline
  ASSERT_TRUE(client) << client.error().Message();
  EXPECT_EQ(ReadBytes(knownHosts), first + "\n" + server->KnownHostsLine() + "\n");
  client = dial("", true);
  // One question over both dials: the appended line can be read back.
  EXPECT_EQ(questions.size(), 1u);
}

TEST_F(HostKeyTest, UsersOwnKnownHostsIsTrustedAndNeverWritten) {
  // Must come before DefaultDialOptions, which derives its paths from the home in force.
  TempHome home;
  std::filesystem::create_directories(home.Path() / ".ssh");
  auto userFile = home.Path() / ".ssh" / "known_hosts";
  std::ofstream(userFile) << server->KnownHostsLine() << "\n";
  std::filesystem::create_directories(home.DataDir());

  DialOptions options = DefaultDialOptions([this](const HostKeyQuestion& q) {
    questions.push_back(q);
    return true;
  });
  EXPECT_EQ(options.knownHostsFile, (home.DataDir() / "known_hosts").string());
  auto client = Client::Dial(testing::keyHost(*server, key), options);
  ASSERT_TRUE(client) << client.error().Message();
  EXPECT_TRUE(questions.empty());
  // Acceptance came from the user's file, and the key is not copied into the application's own
  // one.
  EXPECT_FALSE(std::filesystem::exists(options.knownHostsFile));
  EXPECT_EQ(ReadBytes(userFile), server->KnownHostsLine() + "\n");
}

}  // namespace
}  // namespace corvane::ssh
