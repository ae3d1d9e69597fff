#include "core/transfer/publish.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/sftp/remote_path.h"
#include "core/transfer/free_name.h"
#include "core/util/uuid.h"

namespace corvane::transfer {
namespace {

// Leaves room for the marks around the name within the usual 255-byte limit of a name.
constexpr size_t kLongestKeptName = 200;

util::Error renameError(const std::string& from, const std::string& to, int err) {
  return util::Error("rename " + from + " -> " + to + ": " + std::strerror(err));
}

}  // namespace

std::string TempName(std::string_view name) {
  std::string id = util::NewUUID();
  std::string random = id.substr(0, 8) + id.substr(9, 4);
  return "." + std::string(name.substr(0, kLongestKeptName)) + ".corvane-" + random + ".part";
}

std::string LocalTempBeside(const std::string& target) {
  std::filesystem::path path(target);
  return (path.parent_path() / TempName(path.filename().string())).string();
}

std::string RemoteTempBeside(const std::string& target) {
  return sftp::JoinPath(sftp::JoinPath(target, ".."), TempName(sftp::BaseName(target)));
}

util::Error TargetExists(const std::string& path) {
  return util::Error("目标已存在: " + path, util::ErrorKind::AlreadyExists);
}

util::Status MoveLocalNoReplace(const std::string& temp, const std::string& target) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return {};
  }
  int err = errno;
  if (err == EINVAL || err == ENOSYS) {
    // A file system without the flag: check, then rename, with a short window for a race.
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) != 0 && ::rename(temp.c_str(), target.c_str()) == 0) {
      return {};
    }
    err = errno == ENOENT ? EEXIST : errno;
  }
  if (err == EEXIST) {
    return std::unexpected(TargetExists(target));
  }
  return util::Fail("重命名本地文件失败", renameError(temp, target, err));
}

util::Status ReplaceRemote(sftp::Client& client, const std::string& temp,
                           const std::string& target) {
  auto old = client.Lstat(target);
  if (old && !old->IsDir && !old->IsLink) {
    (void)client.SetPermissions(temp, old->Permissions);
  }
  auto renamed = client.Rename(temp, target);
  if (!renamed && old) {
    // Without posix-rename the protocol's own rename refuses an existing target, so the old
    // file goes first; that leaves a moment without either.
    if (auto removed = client.Remove(target); removed) {
      if (auto again = client.Rename(temp, target); !again) {
        // The old file is gone: the new content under its temporary name is the only copy.
        return util::Fail("重命名远程文件失败 (新内容保留在 " + temp + ")", again.error());
      }
      return {};
    }
  }
  if (!renamed) {
    (void)client.Remove(temp);
    return util::Fail("重命名远程文件失败", renamed.error());
  }
  return {};
}

util::Status MoveRemoteNoReplace(sftp::Client& client, const std::string& temp,
                                 const std::string& target) {
  auto renamed = client.RenameNoReplace(temp, target);
  if (renamed) {
    return {};
  }
  if (client.Lstat(target)) {
    return std::unexpected(TargetExists(target));
  }
  return util::Fail("重命名远程文件失败", renamed.error());
}

util::Result<std::string> MoveLocalToFreeName(const std::string& temp, const std::string& target,
                                              bool folder) {
  const std::filesystem::path wanted(target);
  std::string path = target;
  for (;;) {
    auto moved = MoveLocalNoReplace(temp, path);
    if (moved) {
      return path;
    }
    if (!moved.error().Is(util::ErrorKind::AlreadyExists)) {
      return std::unexpected(moved.error());
    }
    // Taken since the name was chosen: the next free one, checked again by the move.
    path = FreeLocalPath(wanted.parent_path().string(), wanted.filename().string(), folder);
  }
}

std::string LocalPathOf(const Task& task) {
  std::shared_lock lock(task.mu);
  return task.LocalPath;
}

util::Status PublishDownload(Task& task, const std::string& temp, bool folder) {
  auto published = MoveLocalToFreeName(temp, LocalPathOf(task), folder);
  if (!published) {
    return std::unexpected(published.error());
  }
  std::unique_lock lock(task.mu);
  task.LocalPath = *published;
  return {};
}

}  // namespace corvane::transfer
