#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "core/sftp/client.h"
#include "core/ssh/client.h"
#include "core/ssh/ssh_test_support.h"
#include "support/sshd.h"

namespace corvane::sftp::testing {

// One sshd for the suite; each test gets its own SSH connection, SFTP client and a scratch
// directory on the "remote" side (which is this machine).
class SftpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = std::make_unique<corvane::testing::SshServer>();
    key = server->MakeUserKey("id_sftp", "ed25519", false, "");
  }
  static void TearDownTestSuite() { server.reset(); }

  void SetUp() override {
    auto dialled = ssh::Client::Dial(ssh::testing::keyHost(*server, key),
                                     ssh::testing::trustingOptions(*server, local.Path()));
    ASSERT_TRUE(dialled) << dialled.error().Message();
    ssh = std::move(*dialled);
    auto opened = Client::NewClient(ssh->SshClient());
    ASSERT_TRUE(opened) << opened.error().Message();
    sftp = std::shared_ptr<Client>(std::move(*opened));
  }

  std::string remote(const std::string& name) const { return (scratch.Path() / name).string(); }

  static inline std::unique_ptr<corvane::testing::SshServer> server;
  static inline std::filesystem::path key;
  corvane::testing::TempDir local;
  corvane::testing::TempDir scratch;
  std::unique_ptr<ssh::Client> ssh;
  std::shared_ptr<Client> sftp;
};

}  // namespace corvane::sftp::testing
