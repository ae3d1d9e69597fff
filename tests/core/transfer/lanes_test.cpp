#include "core/transfer/manager_fixture.h"

namespace corvane::transfer {
namespace {

namespace fs = std::filesystem;
using corvane::testing::ReadBytes;
using corvane::testing::WriteBytes;
using namespace testing;

constexpr size_t kLargeFile = size_t{24} << 20;

// Over a link with a long round trip a large file spreads over several channels; the ranges
// must still make up the very same bytes.
TEST_F(RelayedManagerTest, LargeFilesOverSeveralChannelsAreByteIdentical) {
  std::string content = randomBytes(kLargeFile + 12345);
  WriteBytes(local.Path() / "large", content);
  int sessionsBefore = sftpSessionsStarted();

  auto up = manager->AddUploadTask((local.Path() / "large").string(), scratch.Path().string());
  ASSERT_TRUE(up) << up.error().Message();
  ASSERT_EQ(waitFor(*up), "已完成") << (*up)->ErrorMsg;
  EXPECT_EQ(sha256(ReadBytes(scratch.Path() / "large")), sha256(content));
  EXPECT_EQ(sftpSessionsStarted() - sessionsBefore, sftp::Client::kMaxChannels - 1)
      << "the extra channels were opened once";

  auto into = local.Path() / "downloads";
  auto down = manager->AddDownloadTask(remote("large"), into.string());
  ASSERT_TRUE(down) << down.error().Message();
  ASSERT_EQ(waitFor(*down), "已完成") << (*down)->ErrorMsg;
  EXPECT_EQ(sha256(ReadBytes(into / "large")), sha256(content));
  EXPECT_EQ((*down)->TransferredBytes, static_cast<std::int64_t>(content.size()));
  EXPECT_EQ(sftpSessionsStarted() - sessionsBefore, sftp::Client::kMaxChannels - 1)
      << "and kept for the next file";
  EXPECT_EQ(entriesOf(into), std::set<std::string>{"large"});
  EXPECT_EQ(entriesOf(scratch.Path()), std::set<std::string>{"large"});
}

// Each lane stops within its current chunk, and the temporary file goes.
TEST_F(RelayedManagerTest, CancellingASpreadCopyStopsEveryLaneAndLeavesNoFile) {
  std::string content = randomBytes(kLargeFile * 2);
  WriteBytes(local.Path() / "large", content);
  WriteBytes(scratch.Path() / "large", content);
  auto into = local.Path() / "downloads";
  fs::create_directories(scratch.Path() / "in");
  struct Case {
    std::function<util::Result<std::shared_ptr<Task>>()> queue;
    fs::path dir;
  } cases[] = {
      {[&] { return manager->AddDownloadTask(remote("large"), into.string()); }, into},
      {[&] {
         return manager->AddUploadTask((local.Path() / "large").string(),
                                       (scratch.Path() / "in").string());
       },
       scratch.Path() / "in"},
  };
  for (auto& c : cases) {
    auto task = c.queue();
    ASSERT_TRUE(task) << task.error().Message();
    waitUntilTransferred(**task, 4 << 20);
    manager->CancelTask((*task)->ID);
    std::int64_t atCancel = (*task)->TransferredBytes;
    EXPECT_EQ(waitFor(*task), "已取消");
    EXPECT_LE((*task)->TransferredBytes - atCancel, sftp::Client::kMaxChannels * 65536);
    EXPECT_EQ(entriesOf(c.dir), std::set<std::string>{});
  }
}

// The server going away mid-copy fails the task with the reason and leaves no file, neither
// under the final name nor under the temporary one.
TEST_F(RelayedManagerTest, ServerDyingMidCopyFailsAndLeavesNoLocalFile) {
  WriteBytes(scratch.Path() / "large", randomBytes(kLargeFile * 2));
  auto into = local.Path() / "downloads";
  auto down = manager->AddDownloadTask(remote("large"), into.string());
  ASSERT_TRUE(down) << down.error().Message();
  waitUntilTransferred(**down, 4 << 20);
  server->KillSessions();
  EXPECT_EQ(waitFor(*down), "失败");
  // A lane still opening its handle says so before the cause.
  EXPECT_TRUE((*down)->ErrorMsg.ends_with("sftp: connection lost")) << (*down)->ErrorMsg;
  EXPECT_EQ(entriesOf(into), std::set<std::string>{});
}

}  // namespace
}  // namespace corvane::transfer
