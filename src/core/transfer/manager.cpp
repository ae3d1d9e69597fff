/*
 * Queues transfer tasks and runs them on worker threads. A task sits in two places: tasks, the
 * list callers see, and taskQueue, from which workers take the oldest first; execute then drives
 * its status and run chooses the copy function. Cancelling only changes the status, which execute
 * respects and the copy code checks through IsCancelled as it goes. Where mu and a task's own
 * mutex are held together, mu is taken first; keep that order to avoid a deadlock.
 */
#include "core/transfer/manager.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/sftp/remote_path.h"
#include "core/transfer/file_transfer.h"
#include "core/transfer/folder_transfer.h"
#include "core/transfer/free_name.h"
#include "core/transfer/progress.h"
#include "core/util/uuid.h"

namespace corvane::transfer {
using util::Fail;

std::string UploadName(const std::string& localPath) {
  std::error_code noWorkingDirectory;
  // Made absolute first so that "." names the working directory: in /home/data it normalizes to
  // "/home/data/", which has no filename, and the parent step below then yields "data".
  auto absolute = std::filesystem::absolute(localPath, noWorkingDirectory);
  auto normal =
      (noWorkingDirectory ? std::filesystem::path(localPath) : absolute).lexically_normal();
  if (!normal.has_filename()) {
    normal = normal.parent_path();
  }
  return normal.filename().string();
}

Manager::Manager(std::shared_ptr<sftp::Client> client, int workerNum, Clock clock)
    : sftpClient(std::move(client)), clock(std::move(clock)) {
  for (int i = 0; i < (workerNum > 0 ? workerNum : 3); ++i) {
    workers.emplace_back([this] { workerLoop(); });
  }
}

// The join has to finish before the members are destroyed, because workers use them until they
// return; a copy in progress is waited for.
Manager::~Manager() {
  Close();
  for (auto& worker : workers) {
    worker.join();
  }
}

void Manager::Close() {
  {
    // Set under the lock so that a worker which has just found nothing to do cannot miss the
    // notification before it sleeps.
    std::lock_guard lock(queueMu);
    cancelled = true;
  }
  queueChanged.notify_all();
}

std::shared_ptr<Task> Manager::newTask(std::string_view type, bool isFolder) {
  auto task = std::make_shared<Task>();
  task->ID = util::NewUUID();
  task->Type = type;
  task->IsFolder = isFolder;
  task->FileCount = isFolder ? 0 : 1;
  task->Status = StatusWaiting;
  task->CreatedAt = std::chrono::system_clock::now();
  return task;
}

void Manager::enqueue(const std::shared_ptr<Task>& task) {
  {
    std::unique_lock lock(mu);
    tasks.insert(tasks.begin(), task);
  }
  {
    std::lock_guard lock(queueMu);
    if (taskQueue.size() < kQueueCapacity) {
      taskQueue.push_back(task);
      queueChanged.notify_one();
      return;
    }
  }
  // AddUploadTask and AddDownloadTask still return the task when the queue is full, so callers
  // learn of it from the failed status; the task is already in the list by then.
  std::unique_lock lock(task->mu);
  task->Status = StatusFailed;
  task->ErrorMsg = "传输队列已满";
}

util::Result<std::shared_ptr<Task>> Manager::AddUploadTask(const std::string& localPath,
                                                           const std::string& remoteDir,
                                                           bool mergeIntoExisting) {
  struct stat st {};
  if (::stat(localPath.c_str(), &st) != 0) {
    return Fail("读取本地文件失败", util::Error("stat " + localPath + ": " + std::strerror(errno)));
  }
  std::string name = UploadName(localPath);
  if (name.empty()) {
    return Fail("无法上传: 本地路径没有有效的名称 (" + localPath + ")");
  }
  auto task = newTask(TaskUpload, S_ISDIR(st.st_mode));
  task->FileName = name;
  task->LocalPath = localPath;
  task->RemotePath = sftp::JoinPath(remoteDir, name);
  task->MergeIntoExisting = mergeIntoExisting;
  task->TotalBytes = task->IsFolder ? 0 : st.st_size;
  enqueue(task);
  return task;
}

util::Result<std::shared_ptr<Task>> Manager::AddDownloadTask(const std::string& remotePath,
                                                             const std::string& localDir) {
  // The name decides where the file lands locally, so it must not be able to leave the folder.
  std::string name = sftp::BaseName(remotePath);
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    return Fail("无法下载: 远程路径没有有效的文件名 (" + remotePath + ")");
  }
  auto info = sftpClient ? sftpClient->Stat(remotePath) : Fail("SFTP 客户端未初始化");
  if (!info) {
    return Fail("获取远程文件信息失败", info.error());
  }
  auto task = newTask(TaskDownload, info->IsDir);
  task->FileName = name;
  // This only picks a name and creates nothing, so two queued downloads of the same file can hold
  // the same path at this point.
  task->LocalPath = FreeLocalPath(localDir, name, info->IsDir);
  task->RemotePath = remotePath;
  task->TotalBytes = info->IsDir ? 0 : info->Size;
  enqueue(task);
  return task;
}

// A cancelled waiting task stays in taskQueue and keeps its slot until a worker pops it and
// execute drops it.
void Manager::CancelTask(const std::string& id) {
  std::shared_lock lock(mu);
  for (const auto& task : tasks) {
    if (task->ID != id) {
      continue;
    }
    std::unique_lock taskLock(task->mu);
    if (task->Status == StatusRunning || task->Status == StatusWaiting) {
      task->Status = StatusCancelled;
    }
    return;
  }
}

void Manager::RemoveFinished(const std::string& id) {
  std::unique_lock lock(mu);
  std::erase_if(tasks, [&](const std::shared_ptr<Task>& task) {
    std::shared_lock taskLock(task->mu);
    return task->ID == id && task->Status != StatusRunning && task->Status != StatusWaiting;
  });
}

void Manager::ClearCompleted() {
  std::unique_lock lock(mu);
  std::erase_if(tasks, [](const std::shared_ptr<Task>& task) {
    std::shared_lock taskLock(task->mu);
    return task->Status == StatusCompleted;
  });
}

bool Manager::CancelAll() {
  bool copying = false;
  for (const auto& task : GetTasks()) {
    std::unique_lock lock(task->mu);
    // Read before the status is overwritten below; afterwards a running copy could no longer be
    // told from a waiting one.
    copying = copying || task->Status == StatusRunning;
    if (task->Status == StatusRunning || task->Status == StatusWaiting) {
      task->Status = StatusCancelled;
    }
  }
  return copying;
}

bool Manager::WaitUntilIdle(std::chrono::steady_clock::duration limit) {
  std::unique_lock lock(queueMu);
  // Counts the tasks workers hold, not those still queued. The completion callback runs inside
  // that count, so a wait made from within it cannot see zero.
  return copyEnded.wait_for(lock, limit, [&] { return running == 0; });
}

std::vector<std::shared_ptr<Task>> Manager::GetTasks() const {
  std::shared_lock lock(mu);
  return tasks;
}

ActiveStats Manager::GetActiveStats() const {
  ActiveStats stats;
  double speed = 0;
  for (const auto& task : GetTasks()) {
    std::shared_lock lock(task->mu);
    if (task->Status == StatusRunning) {
      ++stats.Count;
      speed += task->SpeedBytesSec;
    }
  }
  stats.Speed = SpeedText(speed);
  return stats;
}

void Manager::SetOnTaskFinished(TaskCallback callback) {
  std::unique_lock lock(mu);
  onTaskFinished = std::move(callback);
}

void Manager::SetChannelsPerFile(int channels) {
  channelsPerFile = std::clamp(channels, 1, sftp::Client::kMaxChannels);
}

void Manager::workerLoop() {
  for (;;) {
    std::shared_ptr<Task> task;
    {
      std::unique_lock lock(queueMu);
      queueChanged.wait(lock, [&] { return cancelled || !taskQueue.empty(); });
      // Checked before the queue is looked at, so tasks still queued after Close are left waiting
      // and are not started.
      if (cancelled) {
        return;
      }
      task = std::move(taskQueue.front());
      taskQueue.pop_front();
      // Counted under the same lock as the pop, so WaitUntilIdle cannot report idle while a task
      // has left the queue but not yet started.
      ++running;
    }
    execute(task);
    {
      std::lock_guard lock(queueMu);
      --running;
    }
    copyEnded.notify_all();
  }
}

void Manager::execute(const std::shared_ptr<Task>& task) {
  {
    std::unique_lock lock(task->mu);
    // Test and change share one lock. A cancellation thus comes either before, and the task is
    // skipped without a FinishedAt or a callback, or after, and the copy can notice it.
    if (task->Status == StatusCancelled) {
      return;
    }
    task->Status = StatusRunning;
  }
  util::Status outcome = run(*task);
  {
    std::unique_lock lock(task->mu);
    task->FinishedAt = std::chrono::system_clock::now();
    task->SpeedBytesSec = 0;
    task->SpeedHuman = "0 B/s";
    // A cancellation outranks the copy's result: the status stays cancelled and no ErrorMsg is
    // set, even if the copy managed to finish in the meantime.
    if (task->Status != StatusCancelled) {
      if (outcome) {
        task->Status = StatusCompleted;
        task->Percent = 100;
        task->TransferredBytes = task->TotalBytes;
        task->FilesDone = task->FileCount;
      } else {
        task->Status = StatusFailed;
        task->ErrorMsg = outcome.error().Message();
      }
    }
  }
  // Copied out so that the callback runs with no lock held and may itself call into the manager,
  // for instance RemoveFinished, which needs mu exclusively.
  TaskCallback callback;
  {
    std::shared_lock lock(mu);
    callback = onTaskFinished;
  }
  if (callback) {
    callback(task);
  }
}

util::Status Manager::run(Task& task) {
  if (!sftpClient) {
    return Fail("SFTP 客户端未初始化");
  }
  ProgressMeter progress(task, clock);
  CopyJob job{*sftpClient, task, progress, channelsPerFile.load()};
  if (task.Type == TaskUpload) {
    return task.IsFolder ? UploadFolder(job) : UploadSingle(job);
  }
  return task.IsFolder ? DownloadFolder(job) : DownloadSingle(job);
}

}  // namespace corvane::transfer
