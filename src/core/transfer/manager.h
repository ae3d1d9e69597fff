#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/sftp/client.h"
#include "core/transfer/task.h"
#include "core/util/stream.h"

namespace corvane::transfer {

struct ActiveStats {
  int Count = 0;
  std::string Speed;  // "1.5 MB/s"
};

// The transfer queue of one remote session: single-file uploads and downloads worked off by a
// fixed number of worker threads, with progress, speed, cancellation and a completion callback.
class Manager {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr size_t kQueueCapacity = 100;

  // `workers` of 0 or less means 3. The clock times the progress samples.
  Manager(std::shared_ptr<sftp::Client> client, int workers,
          Clock clock = std::chrono::steady_clock::now);
  // Cancels and joins the workers; a copy still running ends with the closed SFTP client.
  ~Manager();
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  util::Result<std::shared_ptr<Task>> AddUploadTask(const std::string& localPath,
                                                    const std::string& remoteDir);
  util::Result<std::shared_ptr<Task>> AddDownloadTask(const std::string& remotePath,
                                                      const std::string& localDir);
  void CancelTask(const std::string& id);
  std::vector<std::shared_ptr<Task>> GetTasks() const;  // newest first
  ActiveStats GetActiveStats() const;
  void SetOnTaskFinished(TaskCallback callback);

  // Stops the workers at their next wait; returns at once.
  void Close();

 private:
  std::shared_ptr<Task> newTask(std::string_view type);
  void enqueue(const std::shared_ptr<Task>& task);
  void workerLoop();
  void execute(const std::shared_ptr<Task>& task);
  util::Status upload(Task& task);
  util::Status download(Task& task);
  util::Status copyWithProgress(util::ByteWriter& dst, util::ByteReader& src, Task& task);

  std::shared_ptr<sftp::Client> sftpClient;
  Clock clock;

  mutable std::shared_mutex mu;  // guards tasks and onTaskFinished
  std::vector<std::shared_ptr<Task>> tasks;
  TaskCallback onTaskFinished;

  std::mutex queueMu;  // guards taskQueue and cancelled
  std::condition_variable queueChanged;
  std::deque<std::shared_ptr<Task>> taskQueue;
  bool cancelled = false;

  std::vector<std::thread> workers;
};

}  // namespace corvane::transfer
