/*
 * Both functions copy into a temporary entry first and hand it to the publishing step only after
 * the copy has succeeded; a failed copy has its temporary entry removed, and its own error is what
 * the caller gets.
 */
#include "core/transfer/file_transfer.h"

#include <unistd.h>

#include <filesystem>

#include "core/transfer/publish.h"
#include "platform/files.h"

namespace corvane::transfer {

util::Status UploadSingle(const CopyJob& job) {
  const std::string& target = job.task.RemotePath;
  if (auto existing = job.client.Lstat(target); existing && existing->IsDir) {
    return std::unexpected(TargetExists(target));
  }
  std::string temp = RemoteTempBeside(target);
  if (auto copied = UploadFile(job, job.task.LocalPath, temp); !copied) {
    (void)job.client.Remove(temp);
    return copied;
  }
  return ReplaceRemote(job.client, temp, target);
}

util::Status DownloadSingle(const CopyJob& job) {
  const std::string target = LocalPathOf(job.task);
  // The temporary file lives in this folder, so the folder must exist before the copy starts. A
  // target without a folder part, such as "a.txt", has an empty parent path, and "." is used then.
  std::string dir = std::filesystem::path(target).parent_path().string();
  if (auto made = platform::MakeDirs(dir.empty() ? "." : dir, 0755); !made) {
    return util::Fail("创建本地目录失败", util::Error(made.error()));
  }
  std::string temp = LocalTempBeside(target);
  auto copied =
      DownloadFile(job, job.task.RemotePath, static_cast<std::uint64_t>(job.task.TotalBytes), temp);
  if (!copied) {
    ::unlink(temp.c_str());
    return copied;
  }
  auto published = PublishDownload(job.task, temp, false);
  if (!published) {
    ::unlink(temp.c_str());
  }
  return published;
}

}  // namespace corvane::transfer
