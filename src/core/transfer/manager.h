#pragma once

#include <atomic>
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

namespace corvane::transfer {

// The name an upload of the local path gets on the server: its last element, also when the path
// ends in separators or "." ("dir/" and "dir/." name "dir"); empty for the root.
std::string UploadName(const std::string& localPath);

struct ActiveStats {
  int Count = 0;
  std::string Speed;  // "1.5 MB/s"
};

// The transfer queue of one remote session: uploads and downloads of files and whole folders,
// worked off by a fixed number of worker threads, with progress, speed, cancellation and a
// completion callback. Queueing may wait on the network (a download asks the server what the
// path is), so call it from a background thread, never the UI thread.
//
// A copy is written under a temporary name beside its target and renamed once complete, so no
// half-written file or folder ever stands under the final name; a failed or cancelled copy takes
// its temporary entries away again (as far as the link still allows).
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

  // A file replaces a remote file of the same name once its copy is complete; a folder becomes
  // one task for its whole tree and never replaces an existing entry, but merges into a folder
  // of its name when `mergeIntoExisting` says so (see folder_transfer.h). A name keeps every
  // character but "/", "\" included.
  util::Result<std::shared_ptr<Task>> AddUploadTask(const std::string& localPath,
                                                    const std::string& remoteDir,
                                                    bool mergeIntoExisting = false);
  // The same the other way; the remote path's kind (file or folder) is asked for first. The copy
  // never replaces a local entry: it lands under the next free name ("a (1).txt").
  util::Result<std::shared_ptr<Task>> AddDownloadTask(const std::string& remotePath,
                                                      const std::string& localDir);
  void CancelTask(const std::string& id);
  // Takes a finished task (completed, failed or cancelled) off the list; one still waiting or
  // running stays.
  void RemoveFinished(const std::string& id);
  // Takes every completed task off the list.
  void ClearCompleted();
  std::vector<std::shared_ptr<Task>> GetTasks() const;  // newest first
  ActiveStats GetActiveStats() const;
  void SetOnTaskFinished(TaskCallback callback);
  // The most SFTP channels one large file may use at once (1 to sftp::Client::kMaxChannels,
  // which is the default); whether it uses more than one is decided by the link's round trip.
  void SetChannelsPerFile(int channels);

  // Stops the workers at their next wait; returns at once.
  void Close();
  // Cancels every unfinished task; true when a copy was running, which then takes its temporary
  // entries away over the still open link.
  bool CancelAll();
  // Waits until no copy runs, or for at most `limit`; true when none runs.
  bool WaitUntilIdle(std::chrono::steady_clock::duration limit);

 private:
  std::shared_ptr<Task> newTask(std::string_view type, bool isFolder);
  void enqueue(const std::shared_ptr<Task>& task);
  void workerLoop();
  void execute(const std::shared_ptr<Task>& task);
  util::Status run(Task& task);

  std::shared_ptr<sftp::Client> sftpClient;
  Clock clock;
  std::atomic<int> channelsPerFile = sftp::Client::kMaxChannels;

  mutable std::shared_mutex mu;  // guards tasks and onTaskFinished
  std::vector<std::shared_ptr<Task>> tasks;
  TaskCallback onTaskFinished;

  std::mutex queueMu;  // guards taskQueue and cancelled
  std::condition_variable queueChanged;
  std::deque<std::shared_ptr<Task>> taskQueue;
  bool cancelled = false;

  std::vector<std::thread> workers;
  int running = 0;  // under queueMu: copies in progress
  std::condition_variable copyEnded;
};

}  // namespace corvane::transfer
