#include "core/transfer/publish.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/sftp/remote_path.h"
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

util::Status ReplaceLocal(const std::string& temp, const std::string& target) {
  struct stat old {};
  if (::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    (void)::chmod(temp.c_str(), old.st_mode & 07777);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    return util::Fail("重命名本地文件失败", renameError(temp, target, errno));
  }
  return {};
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

}  // namespace corvane::transfer
