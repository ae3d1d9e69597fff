#include "core/transfer/manager.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/sftp/format_size.h"
#include "core/sftp/remote_path.h"
#include "core/transfer/local_file.h"
#include "core/util/uuid.h"
#include "platform/files.h"

namespace corvane::transfer {
namespace {

using util::Fail;

constexpr size_t kBufferSize = 65536;
constexpr auto kSampleInterval = std::chrono::milliseconds(500);

std::string speedText(double bytesPerSecond) {
  return sftp::FormatSize(static_cast<std::int64_t>(bytesPerSecond), false) + "/s";
}

bool isStatus(const Task& task, std::string_view status) {
  std::shared_lock lock(task.mu);
  return task.Status == status;
}

}  // namespace

Manager::Manager(std::shared_ptr<sftp::Client> client, int workerNum, Clock clock)
    : sftpClient(std::move(client)), clock(std::move(clock)) {
  for (int i = 0; i < (workerNum > 0 ? workerNum : 3); ++i) {
    workers.emplace_back([this] { workerLoop(); });
  }
}

Manager::~Manager() {
  Close();
  for (auto& worker : workers) {
    worker.join();
  }
}

void Manager::Close() {
  {
    std::lock_guard lock(queueMu);
    cancelled = true;
  }
  queueChanged.notify_all();
}

std::shared_ptr<Task> Manager::newTask(std::string_view type) {
  auto task = std::make_shared<Task>();
  task->ID = util::NewUUID();
  task->Type = type;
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
  std::unique_lock lock(task->mu);
  task->Status = StatusFailed;
  task->ErrorMsg = "传输队列已满";
}

util::Result<std::shared_ptr<Task>> Manager::AddUploadTask(const std::string& localPath,
                                                           const std::string& remoteDir) {
  struct stat st {};
  if (::stat(localPath.c_str(), &st) != 0) {
    return Fail("读取本地文件失败", util::Error("stat " + localPath + ": " + std::strerror(errno)));
  }
  if (S_ISDIR(st.st_mode)) {
    return Fail("暂不支持直接上传文件夹");
  }
  auto task = newTask(TaskUpload);
  task->FileName = std::filesystem::path(localPath).filename().string();
  std::string remote = sftp::JoinPath(remoteDir, task->FileName);
  std::replace(remote.begin(), remote.end(), '\\', '/');
  task->LocalPath = localPath;
  task->RemotePath = remote;
  task->TotalBytes = st.st_size;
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
  if (info->IsDir) {
    return Fail("暂不支持直接下载文件夹");
  }
  auto task = newTask(TaskDownload);
  task->FileName = name;
  task->LocalPath = (std::filesystem::path(localDir) / name).string();
  task->RemotePath = remotePath;
  task->TotalBytes = info->Size;
  enqueue(task);
  return task;
}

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
  stats.Speed = speedText(speed);
  return stats;
}

void Manager::SetOnTaskFinished(TaskCallback callback) {
  std::unique_lock lock(mu);
  onTaskFinished = std::move(callback);
}

void Manager::workerLoop() {
  for (;;) {
    std::shared_ptr<Task> task;
    {
      std::unique_lock lock(queueMu);
      queueChanged.wait(lock, [&] { return cancelled || !taskQueue.empty(); });
      if (cancelled) {
        return;
      }
      task = std::move(taskQueue.front());
      taskQueue.pop_front();
    }
    execute(task);
  }
}

void Manager::execute(const std::shared_ptr<Task>& task) {
  {
    std::unique_lock lock(task->mu);
    if (task->Status == StatusCancelled) {
      return;
    }
    task->Status = StatusRunning;
  }
  util::Status outcome = task->Type == TaskUpload ? upload(*task) : download(*task);
  {
    std::unique_lock lock(task->mu);
    task->FinishedAt = std::chrono::system_clock::now();
    task->SpeedBytesSec = 0;
    task->SpeedHuman = "0 B/s";
    if (task->Status != StatusCancelled) {
      if (outcome) {
        task->Status = StatusCompleted;
        task->Percent = 100;
        task->TransferredBytes = task->TotalBytes;
      } else {
        task->Status = StatusFailed;
        task->ErrorMsg = outcome.error().Message();
      }
    }
  }
  TaskCallback callback;
  {
    std::shared_lock lock(mu);
    callback = onTaskFinished;
  }
  if (callback) {
    callback(task);
  }
}

util::Status Manager::upload(Task& task) {
  if (!sftpClient) {
    return Fail("SFTP 客户端未初始化");
  }
  auto local = LocalFile::OpenForReading(task.LocalPath);
  if (!local) {
    return Fail("打开本地源文件失败", local.error());
  }
  auto remote = sftpClient->CreateFile(task.RemotePath);
  if (!remote) {
    return Fail("创建远程目标文件失败", remote.error());
  }
  util::Status copied = copyWithProgress(**remote, **local, task);
  // Writes run ahead of their acknowledgements; a late refusal must still fail the upload.
  util::Status flushed = (*remote)->Flush();
  return !copied ? copied : flushed;
}

util::Status Manager::download(Task& task) {
  if (!sftpClient) {
    return Fail("SFTP 客户端未初始化");
  }
  auto remote = sftpClient->OpenFile(task.RemotePath);
  if (!remote) {
    return Fail("打开远程文件失败", remote.error());
  }
  std::string dir = std::filesystem::path(task.LocalPath).parent_path().string();
  if (auto made = platform::MakeDirs(dir.empty() ? "." : dir, 0755); !made) {
    return Fail("创建本地目录失败", util::Error(made.error()));
  }
  auto local = LocalFile::Create(task.LocalPath);
  if (!local) {
    return Fail("创建本地文件失败", local.error());
  }
  return copyWithProgress(**local, **remote, task);
}

util::Status Manager::copyWithProgress(util::ByteWriter& dst, util::ByteReader& src, Task& task) {
  std::string buffer(kBufferSize, '\0');
  auto intervalStart = clock();
  std::int64_t intervalMark = 0;
  for (;;) {
    if (isStatus(task, StatusCancelled)) {
      return Fail("任务已被取消");
    }
    auto read = src.Read(buffer.data(), buffer.size());
    util::Result<size_t> written = 0;
    if (read && *read > 0) {
      written = dst.Write(std::string_view(buffer.data(), *read));
      if (written) {
        task.TransferredBytes += static_cast<std::int64_t>(*written);
      }
    }
    auto now = clock();
    if (now - intervalStart >= kSampleInterval) {
      std::int64_t done = task.TransferredBytes;
      double seconds = std::chrono::duration<double>(now - intervalStart).count();
      std::unique_lock lock(task.mu);
      task.SpeedBytesSec = static_cast<double>(done - intervalMark) / seconds;
      task.SpeedHuman = speedText(task.SpeedBytesSec);
      if (task.TotalBytes > 0) {
        task.Percent = static_cast<float>(static_cast<double>(done) /
                                          static_cast<double>(task.TotalBytes) * 100);
      }
      intervalStart = now;
      intervalMark = done;
    }
    if (!written) {
      return std::unexpected(written.error());
    }
    if (!read) {
      return std::unexpected(read.error());
    }
    if (*read == 0) {
      return {};
    }
  }
}

}  // namespace corvane::transfer
