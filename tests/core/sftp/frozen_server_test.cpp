/*
 * Runs real SFTP operations against a server process that can be stopped in the middle of a
 * conversation, to check time limits, stream state and closing. SetUp dials a fresh SSH
 * connection, opens an SFTP client limited by kLimit and then reads the process id that the server
 * script left in sftp.pid. Tests prepare files in scratch, call freeze, issue requests that go
 * unanswered, and may call thaw to let the server go on. The signals go to whatever pid holds, so
 * it must name the server process behind the client under test.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <future>

#include "core/sftp/client.h"
#include "core/ssh/client.h"
#include "core/ssh/ssh_test_support.h"
#include "support/sshd.h"
#include "support/temp_home.h"
#include "support/wait.h"

namespace corvane::sftp {
namespace {

using namespace std::chrono_literals;
using corvane::testing::WriteBytes;

// The expected error texts spell this out as "500 ms", so a change here has to be made there too.
constexpr auto kLimit = 500ms;

// OpenSSH's SFTP server behind a script that records its process, so a test can freeze it
// (SIGSTOP: requests go unanswered) and thaw it (its late replies then arrive).
class FrozenSftpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The shell writes its own id and then execs the server, which keeps that id, so signals sent
    // to it reach the SFTP server itself.
    server = std::make_unique<corvane::testing::SshServer>(
        "echo $$ > \"$(dirname \"$0\")/sftp.pid\"; exec /usr/lib/openssh/sftp-server");
    key = server->MakeUserKey("id_frozen", "ed25519", false, "");
  }
  static void TearDownTestSuite() { server.reset(); }

  void SetUp() override {
    // The server directory is shared by the suite, so an id left by the previous test could
    // otherwise be read as this one's.
    std::filesystem::remove(server->Dir() / "sftp.pid");
    auto dialled = ssh::Client::Dial(ssh::testing::keyHost(*server, key),
                                     ssh::testing::trustingOptions(*server, local.Path()));
    ASSERT_TRUE(dialled) << dialled.error().Message();
    ssh = std::move(*dialled);
    auto opened = Client::NewClient(ssh->SshClient(), kLimit);
    ASSERT_TRUE(opened) << opened.error().Message();
    sftp = std::move(*opened);
    std::ifstream(server->Dir() / "sftp.pid") >> pid;
    ASSERT_GT(pid, 0);
  }
  // Runs before the members are destroyed, also after a failed assertion, so the clients are not
  // torn down against a stopped process.
  void TearDown() override { thaw(); }

  void freeze() {
    ::kill(pid, SIGSTOP);
    // The signal may take effect after kill returns, so a request sent before the state is 'T'
    // could still be answered.
    ASSERT_TRUE(corvane::testing::WaitFor([&] { return state() == 'T'; }));
  }
  void thaw() {
    // With pid 0, kill would signal the test's whole process group.
    if (pid > 0) {
      ::kill(pid, SIGCONT);
    }
  }
  char state() const {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string fields;
    std::getline(stat, fields);
    // The second field is the command name in parentheses and may itself hold spaces or
    // parentheses, so the search is for the last one. In "123 (sftp-server) T 1" the state is two
    // characters after it.
    auto close = fields.rfind(')');
    return close == std::string::npos || close + 2 >= fields.size() ? '?' : fields[close + 2];
  }
  std::string remote(const std::string& name) const { return (scratch.Path() / name).string(); }

  static inline std::unique_ptr<corvane::testing::SshServer> server;
  static inline std::filesystem::path key;
  corvane::testing::TempDir local;
  corvane::testing::TempDir scratch;
  std::unique_ptr<ssh::Client> ssh;
  std::unique_ptr<Client> sftp;
  pid_t pid = 0;
};

TEST_F(FrozenSftpTest, UnansweredRequestsFailInTimeAndTheirLateRepliesGoNowhere) {
  WriteBytes(scratch.Path() / "small", "12345");
  WriteBytes(scratch.Path() / "large", std::string(4096, 'x'));
  freeze();
  auto small = sftp->Stat(remote("small"));
  ASSERT_FALSE(small);
  EXPECT_EQ(small.error().Message(), "sftp: no reply from the server within 500 ms");
  auto listing = sftp->ListDirectory(scratch.Path().string());
  ASSERT_FALSE(listing);
  EXPECT_EQ(listing.error().Message(), "读取远程目录失败 (" + scratch.Path().string() +
                                           "): sftp: no reply from the server within 500 ms");

  thaw();
  auto large = sftp->Stat(remote("large"));
  ASSERT_TRUE(large) << large.error().Message();
  // The files differ in size, 5 against 4096 bytes, so a late answer about "small" taken for this
  // one would show.
  EXPECT_EQ(large->Size, 4096) << "the answer to this request, not a late one to another";
}

// A read that timed out leaves a gap, so the stream must not carry on after it.
TEST_F(FrozenSftpTest, AStreamStaysFailedAfterARequestTimedOut) {
  WriteBytes(scratch.Path() / "big", std::string(16 << 20, 'b'));
  auto file = sftp->OpenFile(remote("big"));
  ASSERT_TRUE(file) << file.error().Message();
  char buf[64 << 10];
  ASSERT_TRUE((*file)->Read(buf, sizeof buf));
  freeze();
  // Starts at 1 to enter the loop. Reads may still succeed after the freeze, so it goes on until
  // an error; an end of file would leave 0 and fail the assertion below.
  util::Result<size_t> n = 1;
  while (n && *n > 0) {
    n = (*file)->Read(buf, sizeof buf);
  }
  ASSERT_FALSE(n);
  thaw();
  auto after = (*file)->Read(buf, sizeof buf);
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().Message(), n.error().Message());
}

// Closing the client does not wait for a silent server's answers to operations still running.
TEST_F(FrozenSftpTest, CloseEndsOperationsWaitingForASilentServer) {
  auto patient = Client::NewClient(ssh->SshClient());
  ASSERT_TRUE(patient) << patient.error().Message();
  // The second client has started a server process of its own, which replaced the recorded id.
  // From here freeze and TearDown act on that process.
  std::ifstream(server->Dir() / "sftp.pid") >> pid;
  freeze();
  auto listing = std::async(std::launch::async,
                            [&] { return (*patient)->ListDirectory(scratch.Path().string()); });
  ASSERT_EQ(listing.wait_for(200ms), std::future_status::timeout) << "waiting for the server";
  auto began = std::chrono::steady_clock::now();
  ASSERT_TRUE((*patient)->Close());
  EXPECT_LT(std::chrono::steady_clock::now() - began, 1s);
  // get would block for as long as the listing did, so returning with an error shows that Close
  // ended it.
  EXPECT_FALSE(listing.get());
}

}  // namespace
}  // namespace corvane::sftp
