#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "core/sftp/sftp_fixture.h"
#include "core/transfer/manager.h"
#include "support/delay_relay.h"

namespace corvane::transfer::testing {

inline std::string sha256(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<char*>(digest), length);
}

inline std::string randomBytes(size_t n) {
  std::mt19937_64 gen(n);
  std::string out(n, '\0');
  for (auto& c : out) {
    c = static_cast<char>(gen());
  }
  return out;
}

inline std::set<std::string> entriesOf(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

inline std::string statusOf(const Task& task) {
  std::shared_lock lock(task.mu);
  return task.Status;
}

// Returns once the task has copied `bytes`, or has ended.
inline void waitUntilTransferred(const Task& task, std::int64_t bytes) {
  while (task.TransferredBytes < bytes) {
    if (auto status = statusOf(task); status != StatusWaiting && status != StatusRunning) {
      return;
    }
    std::this_thread::yield();
  }
}

// A transfer queue over the fixture's SFTP client, with each task's completion callback turned
// into a future its test can wait on.
class ManagerTest : public sftp::testing::SftpTest {
 protected:
  void SetUp() override {
    SftpTest::SetUp();
    startManager();
  }

  // The workers call back into `finished`, so they must be gone before it is, also when a test
  // stops at a failed assertion.
  void TearDown() override { manager.reset(); }

  void startManager() {
    manager = std::make_unique<Manager>(sftp, 3);
    manager->SetOnTaskFinished([this](const std::shared_ptr<Task>& task) {
      std::lock_guard lock(finishedMu);
      finished[task->ID].set_value(statusOf(*task));
    });
  }

  // Waits for the completion callback of the task and returns its final status.
  std::string waitFor(const std::shared_ptr<Task>& task) {
    std::future<std::string> done;
    {
      std::lock_guard lock(finishedMu);
      done = finished[task->ID].get_future();
    }
    return done.get();
  }

  bool finishedCalled(const std::string& id) {
    std::lock_guard lock(finishedMu);
    return finished.contains(id);
  }

  std::unique_ptr<Manager> manager;
  std::mutex finishedMu;
  std::map<std::string, std::promise<std::string>> finished;
};

// The same over a link with a round trip of 10 ms, long enough for large files to spread over
// several channels.
class RelayedManagerTest : public ManagerTest {
 protected:
  void SetUp() override {
    SftpTest::SetUp();
    relay = std::make_unique<corvane::testing::DelayRelay>(server->Port(),
                                                           std::chrono::milliseconds(5));
    auto host = ssh::testing::keyHost(*server, key);
    host->Port = relay->Port();
    auto options = ssh::testing::trustingOptions(*server, local.Path());
    std::ofstream(options.knownHostsFile)
        << "[127.0.0.1]:" << relay->Port() << " " << server->HostPublicKey() << "\n";
    auto dialled = ssh::Client::Dial(host, options);
    ASSERT_TRUE(dialled) << dialled.error().Message();
    ssh = std::move(*dialled);
    auto opened = sftp::Client::NewClient(ssh->SshClient());
    ASSERT_TRUE(opened) << opened.error().Message();
    sftp = std::shared_ptr<sftp::Client>(std::move(*opened));
    startManager();
  }

  void TearDown() override {
    ManagerTest::TearDown();
    sftp.reset();
    ssh.reset();
  }

  // How many SFTP sessions the server has started so far, as its log tells.
  static int sftpSessionsStarted() {
    std::string log = server->Log();
    int count = 0;
    for (size_t at = log.find("Starting session: subsystem 'sftp'"); at != std::string::npos;
         at = log.find("Starting session: subsystem 'sftp'", at + 1)) {
      ++count;
    }
    return count;
  }

  std::unique_ptr<corvane::testing::DelayRelay> relay;
};

}  // namespace corvane::transfer::testing
