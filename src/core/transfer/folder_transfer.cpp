/*
 * Uploads and downloads whole folder trees. A walk lists the source first, its totals go to the
 * task, and then directories are made before the files that go into them. A new folder is filled
 * under a temporary name and published at the end, while a merging upload works directly in the
 * existing target, one file at a time. Cleanup differs by side: an upload to a new folder removes
 * the entries it recorded, a download deletes its temporary folder recursively.
 */
#include "core/transfer/folder_transfer.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/sftp/remote_path.h"
#include "core/transfer/publish.h"
#include "core/transfer/tree.h"
#include "platform/files.h"

namespace corvane::transfer {
namespace {

namespace fs = std::filesystem;

// A remote entry the copy made, to take away again should it fail.
struct Made {
  std::string path;
  bool isDir = false;
};

// Stores the walk's totals under the task's lock, because other threads read the task while it
// runs. This has to come before the first file is copied: until then a folder task's totals are
// zero.
void announce(Task& task, const Tree& tree) {
  std::unique_lock lock(task.mu);
  task.TotalBytes = static_cast<std::int64_t>(tree.totalBytes);
  task.FileCount = static_cast<int>(tree.files.size());
}

void fileDone(Task& task) {
  std::unique_lock lock(task.mu);
  ++task.FilesDone;
}

// Records the directory only after Mkdir succeeded, so the cleanup never removes one that this
// copy did not make.
util::Status makeRemoteDir(sftp::Client& client, const std::string& path, std::vector<Made>& made) {
  if (auto ok = client.Mkdir(path); !ok) {
    return util::Fail("创建远程目录失败", ok.error());
  }
  made.push_back({path, true});
  return {};
}

util::Status fillRemote(const CopyJob& job, const Tree& tree, const std::string& temp,
                        std::vector<Made>& made) {
  if (auto ok = makeRemoteDir(job.client, temp, made); !ok) {
    return ok;
  }
  // Each Mkdir makes a single level, so tree.dirs must list a parent before its children. Mkdir is
  // not given the task and cannot notice a cancellation, hence the check on each round.
  for (const auto& dir : tree.dirs) {
    if (IsCancelled(job.task)) {
      return util::Fail("任务已被取消");
    }
    if (auto ok = makeRemoteDir(job.client, sftp::JoinPath(temp, dir), made); !ok) {
      return ok;
    }
  }
  for (const auto& file : tree.files) {
    std::string target = sftp::JoinPath(temp, file.path);
    made.push_back({target, false});  // before the copy, which may leave it partly written
    auto copied = UploadFile(job, (fs::path(job.task.LocalPath) / file.path).string(), target);
    if (!copied) {
      return copied;
    }
    fileDone(job.task);
  }
  return {};
}

// Goes backwards because a directory can be removed only once it is empty: for temp, temp/sub,
// temp/sub/a the file goes first, then sub, then temp. Results are ignored, so one failed removal
// does not stop the rest.
void removeRemote(sftp::Client& client, const std::vector<Made>& made) {
  for (auto it = made.rbegin(); it != made.rend(); ++it) {
    (void)(it->isDir ? client.RemoveDirectory(it->path) : client.Remove(it->path));
  }
}

// Fails when the path already exists, so success means the directory is this copy's own.
// DownloadFolder relies on that: it returns without cleanup when this fails and deletes the
// temporary folder only after it succeeded.
util::Status makeLocalDir(const fs::path& path) {
  if (::mkdir(path.c_str(), 0755) != 0) {
    return util::Fail("创建本地目录失败",
                      util::Error("mkdir " + path.string() + ": " + std::strerror(errno)));
  }
  return {};
}

util::Status fillLocal(const CopyJob& job, const Tree& tree, const fs::path& temp) {
  for (const auto& dir : tree.dirs) {
    if (IsCancelled(job.task)) {
      return util::Fail("任务已被取消");
    }
    if (auto ok = makeLocalDir(temp / dir); !ok) {
      return ok;
    }
  }
  for (const auto& file : tree.files) {
    auto copied = DownloadFile(job, sftp::JoinPath(job.task.RemotePath, file.path), file.size,
                               (temp / file.path).string());
    if (!copied) {
      return copied;
    }
    fileDone(job.task);
  }
  return {};
}

// A missing folder is made; one already there is kept with what it holds.
util::Status ensureRemoteDir(sftp::Client& client, const std::string& path) {
  // An Lstat error of any kind leads on to Mkdir, whose own error is then reported. A link is
  // refused even if it leads to a folder, so the merge does not write through it to another place.
  if (auto existing = client.Lstat(path)) {
    return existing->IsDir && !existing->IsLink ? util::Status{}
                                                : std::unexpected(TargetExists(path));
  }
  if (auto made = client.Mkdir(path); !made) {
    return util::Fail("创建远程目录失败", made.error());
  }
  return {};
}

// Copies the tree into the existing target folder: each file beside its namesake under a
// temporary name, then over it, so every file stays whole. What was merged before a failure or a
// cancellation stays merged.
util::Status mergeRemote(const CopyJob& job, const Tree& tree) {
  const std::string& root = job.task.RemotePath;
  for (const auto& dir : tree.dirs) {
    if (IsCancelled(job.task)) {
      return util::Fail("任务已被取消");
    }
    if (auto ok = ensureRemoteDir(job.client, sftp::JoinPath(root, dir)); !ok) {
      return ok;
    }
  }
  for (const auto& file : tree.files) {
    std::string target = sftp::JoinPath(root, file.path);
    if (auto existing = job.client.Lstat(target); existing && existing->IsDir) {
      return std::unexpected(TargetExists(target));
    }
    std::string temp = RemoteTempBeside(target);
    auto copied = UploadFile(job, (fs::path(job.task.LocalPath) / file.path).string(), temp);
    if (!copied) {
      (void)job.client.Remove(temp);
      return copied;
    }
    if (auto replaced = ReplaceRemote(job.client, temp, target); !replaced) {
      return replaced;
    }
    fileDone(job.task);
  }
  return {};
}

}  // namespace

util::Status UploadFolder(const CopyJob& job) {
  auto tree = WalkLocal(job.task.LocalPath, job.task);
  if (!tree) {
    return std::unexpected(tree.error());
  }
  announce(job.task, *tree);
  const std::string& target = job.task.RemotePath;
  if (auto existing = job.client.Lstat(target)) {
    if (job.task.MergeIntoExisting && existing->IsDir && !existing->IsLink) {
      return mergeRemote(job, *tree);
    }
    return std::unexpected(TargetExists(target));
  }
  std::string temp = RemoteTempBeside(target);
  std::vector<Made> made;
  auto copied = fillRemote(job, *tree, temp, made);
  if (copied) {
    // The name may have been taken while the tree was being copied, so this move must not replace
    // anything. A refusal is handled like a failed copy, using the temporary paths recorded in
    // made.
    copied = MoveRemoteNoReplace(job.client, temp, target);
  }
  if (!copied) {
    removeRemote(job.client, made);
  }
  return copied;
}

util::Status DownloadFolder(const CopyJob& job) {
  auto tree = WalkRemote(job.client, job.task.RemotePath, job.task);
  if (!tree) {
    return std::unexpected(tree.error());
  }
  announce(job.task, *tree);
  const std::string target = LocalPathOf(job.task);
  std::string dir = fs::path(target).parent_path().string();
  if (auto made = platform::MakeDirs(dir.empty() ? "." : dir, 0755); !made) {
    return util::Fail("创建本地目录失败", util::Error(made.error()));
  }
  fs::path temp = LocalTempBeside(target);
  if (auto ok = makeLocalDir(temp); !ok) {
    return ok;
  }
  auto copied = fillLocal(job, *tree, temp);
  if (copied) {
    copied = PublishDownload(job.task, temp.string(), true);
  }
  if (!copied) {
    // Taking an error code keeps a failed cleanup from throwing and hiding the copy's own error.
    std::error_code ignored;
    fs::remove_all(temp, ignored);
  }
  return copied;
}

}  // namespace corvane::transfer
