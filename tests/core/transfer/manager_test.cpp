/*
 * Runs uploads and downloads through the transfer manager and checks copied bytes, task states,
 * error texts, the queue limit and the upkeep of the task list. Named pipes serve as upload
 * sources where timing matters: a worker stalls on an empty pipe, so the test decides how far a
 * copy gets before it is cancelled or the server is killed. waitFor depends on the completion
 * callback, so it must not be used for a task that never reached a worker.
 */
#include "core/transfer/manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "core/transfer/manager_fixture.h"

namespace corvane::transfer {
namespace {

using corvane::testing::ReadBytes;
using corvane::testing::WriteBytes;
using namespace testing;

// A named pipe as an upload source: a worker reading it waits until the test writes.
std::filesystem::path fifo(const std::filesystem::path& dir, const std::string& name) {
  auto path = dir / name;
  EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
  return path;
}

TEST_F(ManagerTest, UploadsAndDownloadsAreByteIdentical) {
  // The sizes include the empty file and one byte past 256 KiB. The size is part of the name, so
  // the rounds do not collide.
  for (size_t size : {size_t{0}, size_t{1}, size_t{256 << 10} + 1, size_t{64} << 20}) {
    std::string content = randomBytes(size);
    std::string name = "file-" + std::to_string(size);
    WriteBytes(local.Path() / name, content);

    auto up = manager->AddUploadTask((local.Path() / name).string(), scratch.Path().string());
    ASSERT_TRUE(up) << up.error().Message();
    EXPECT_EQ((*up)->RemotePath, remote(name));
    EXPECT_EQ((*up)->TotalBytes, static_cast<std::int64_t>(size));
    ASSERT_EQ(waitFor(*up), "已完成") << (*up)->ErrorMsg;
    EXPECT_EQ(sha256(ReadBytes(scratch.Path() / name)), sha256(content)) << size;
    EXPECT_EQ((*up)->Percent, 100);
    EXPECT_EQ((*up)->TransferredBytes, static_cast<std::int64_t>(size));
    EXPECT_EQ((*up)->SpeedHuman, "0 B/s");

    auto into = local.Path() / "downloads" / "nested";  // missing folders are created
    auto down = manager->AddDownloadTask(remote(name), into.string());
    ASSERT_TRUE(down) << down.error().Message();
    ASSERT_EQ(waitFor(*down), "已完成") << (*down)->ErrorMsg;
    EXPECT_EQ(sha256(ReadBytes(into / name)), sha256(content)) << size;
  }
  // Four sizes, with an upload and a download for each, give eight tasks; the last one queued is
  // the 64 MiB download.
  auto tasks = manager->GetTasks();
  ASSERT_EQ(tasks.size(), 8u);
  EXPECT_EQ(tasks[0]->Type, "下载");
  EXPECT_EQ(tasks[0]->FileName, "file-67108864") << "newest first";
}

TEST_F(ManagerTest, BadNamesAndMissingSourcesAreRefusedWithoutATask) {
  std::filesystem::create_directory(scratch.Path() / "folder");
  // These are refused while being queued: the Result holds an error instead of a task that fails
  // later, so the list stays empty.
  struct Case {
    util::Result<std::shared_ptr<Task>> result;
    std::string message;
  } cases[] = {
      {manager->AddUploadTask("/", "/tmp"), "无法上传: 本地路径没有有效的名称 (/)"},
      {manager->AddDownloadTask(remote("folder") + "/..", local.Path().string()),
       "无法下载: 远程路径没有有效的文件名 (" + remote("folder") + "/..)"},
      {manager->AddDownloadTask("/", local.Path().string()),
       "无法下载: 远程路径没有有效的文件名 (/)"},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.result);
    EXPECT_EQ(c.result.error().Message(), c.message);
  }
  auto missing = manager->AddUploadTask((local.Path() / "absent").string(), "/tmp");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Message().starts_with("读取本地文件失败: stat "));
  auto missingRemote = manager->AddDownloadTask(remote("absent"), local.Path().string());
  ASSERT_FALSE(missingRemote);
  EXPECT_TRUE(missingRemote.error().Message().starts_with("获取远程文件信息失败: sftp: "));
  EXPECT_TRUE(manager->GetTasks().empty());
}

TEST_F(ManagerTest, FullQueueAndCancellingWaitingAndRunningTasks) {
  // Three uploads from named pipes keep the three workers busy.
  std::vector<std::filesystem::path> pipes;
  std::vector<std::shared_ptr<Task>> running;
  for (int i = 0; i < 3; ++i) {
    pipes.push_back(fifo(local.Path(), "pipe-" + std::to_string(i)));
    running.push_back(
        manager->AddUploadTask(pipes.back().string(), scratch.Path().string()).value());
  }
  std::vector<int> writers;
  // Must finish before the queue is filled. Opening for writing blocks until a reader is there, so
  // afterwards the three uploads have left the queue and its full capacity is free for the waiting
  // ones.
  for (const auto& p : pipes) {
    writers.push_back(::open(p.c_str(), O_WRONLY));  // returns once a worker has opened it
  }
  WriteBytes(local.Path() / "small", "s");
  std::vector<std::shared_ptr<Task>> waiting;
  for (size_t i = 0; i < Manager::kQueueCapacity; ++i) {
    waiting.push_back(manager
                          ->AddUploadTask((local.Path() / "small").string(),
                                          (scratch.Path() / "nowhere").string())
                          .value());
  }
  auto overflow = manager->AddUploadTask((local.Path() / "small").string(), "/tmp");
  ASSERT_TRUE(overflow) << "queueing still reports success";
  EXPECT_EQ(statusOf(**overflow), "失败");
  EXPECT_EQ((*overflow)->ErrorMsg, "传输队列已满");

  // No worker has this task yet, so the cancel settles its status at once and there is nothing to
  // wait for.
  manager->CancelTask(waiting[0]->ID);
  EXPECT_EQ(statusOf(*waiting[0]), "已取消");

  // A running copy stops before its next read once cancelled, and takes its partial file away.
  std::string chunk(65536, 'c');
  ASSERT_EQ(::write(writers[0], chunk.data(), chunk.size()), 65536);
  // Once the first chunk is counted the pipe is empty and the worker needs more input, so the
  // cancel below lands in the middle of the copy.
  while (running[0]->TransferredBytes < 65536) {
    std::this_thread::yield();
  }
  EXPECT_EQ(statusOf(*running[0]), "传输中");
  EXPECT_EQ(manager->GetActiveStats().Count, 3);
  // The list holds three running tasks, kQueueCapacity queued ones and the overflow, among them
  // one cancelled and one failed. ClearCompleted has to leave those two as well for the size to
  // stay the same.
  const size_t listed = manager->GetTasks().size();
  manager->RemoveFinished(running[1]->ID);
  manager->RemoveFinished(waiting[1]->ID);
  manager->ClearCompleted();
  EXPECT_EQ(manager->GetTasks().size(), listed) << "unfinished tasks stay on the list";
  manager->CancelTask(running[0]->ID);
  // A worker waiting for pipe data gets this chunk and can then notice the cancel. Two chunks are
  // written in all, hence the limit of 131072 bytes below.
  ASSERT_EQ(::write(writers[0], chunk.data(), chunk.size()), 65536);
  ::close(writers[0]);
  EXPECT_EQ(waitFor(running[0]), "已取消");
  EXPECT_EQ(running[0]->ErrorMsg, "");
  EXPECT_LE(running[0]->TransferredBytes, 2 * 65536);
  EXPECT_FALSE(std::filesystem::exists(scratch.Path() / "pipe-0"));

  // Closing the write end gives the reader end of file, so these two complete as empty files.
  for (size_t i = 1; i < writers.size(); ++i) {
    ::close(writers[i]);
    EXPECT_EQ(waitFor(running[i]), "已完成");
  }
  // Starts at 1 because waiting[0] was cancelled before it ran: it gets no callback, and waitFor
  // would block on it for good.
  for (size_t i = 1; i < waiting.size(); ++i) {
    EXPECT_EQ(waitFor(waiting[i]), "失败");  // the remote folder does not exist
  }
  EXPECT_EQ(entriesOf(scratch.Path()), (std::set<std::string>{"pipe-1", "pipe-2"}))
      << "the completed files under their names, nothing else";
  EXPECT_FALSE(finishedCalled(waiting[0]->ID)) << "a cancelled waiting task is never run";
  EXPECT_FALSE(finishedCalled((*overflow)->ID));

  manager->ClearCompleted();
  EXPECT_EQ(manager->GetTasks().size(), listed - 2) << "the two completed copies";
  manager->RemoveFinished(running[0]->ID);  // cancelled
  manager->RemoveFinished(waiting[1]->ID);  // failed
  const auto left = manager->GetTasks();
  EXPECT_EQ(left.size(), listed - 4);
  EXPECT_EQ(std::ranges::count(left, running[0]) + std::ranges::count(left, waiting[1]), 0);
}

TEST_F(ManagerTest, ServerDyingMidTransferFailsTheTaskAndCloseReturns) {
  // By default SIGPIPE would end the test process. Ignored, it turns a write without a reader into
  // a return of -1, which the loop below takes as its end.
  std::signal(SIGPIPE, SIG_IGN);  // the worker stops reading the pipe once the task fails
  auto pipe = fifo(local.Path(), "stalled");
  auto task = manager->AddUploadTask(pipe.string(), scratch.Path().string()).value();
  int writer = ::open(pipe.c_str(), O_WRONLY);
  std::string chunk(65536, 'k');
  ASSERT_EQ(::write(writer, chunk.data(), chunk.size()), 65536);
  // Makes sure the server dies during the copy and not before it has started.
  while (task->TransferredBytes < 65536) {
    std::this_thread::yield();
  }
  server->KillSessions();
  // Keeps feeding the pipe so that the worker has data to send and runs into the lost connection.
  // The feeding is bounded to 64 chunks, 4 MiB, in case the status never changes.
  for (int i = 0; i < 64 && statusOf(*task) == "传输中"; ++i) {
    if (::write(writer, chunk.data(), chunk.size()) < 0) {
      break;
    }
  }
  ::close(writer);
  EXPECT_EQ(waitFor(task), "失败");
  EXPECT_EQ(task->ErrorMsg, "sftp: connection lost");
  EXPECT_FALSE(std::filesystem::exists(scratch.Path() / "stalled")) << "nothing under the name";
  // Close has to return although the connection is dead. TearDown's own reset then finds an empty
  // pointer and does nothing.
  manager->Close();
  manager.reset();
}

}  // namespace
}  // namespace corvane::transfer
