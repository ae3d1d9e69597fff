#include "core/transfer/save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "core/sftp/remote_path.h"
#include "core/transfer/publish.h"

namespace corvane::transfer {
namespace {

constexpr const char* kReadOnly = "文件是只读的";
constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;

util::Error osError(std::string_view what, const std::string& path, int err) {
  return util::Error(std::string(what) + " (" + path + "): " + std::strerror(err));
}

// The owner's write bit for our own file; for another's, the group we may or may not be in is
// not told, so only a file nobody may write counts (the system or server refuses the rest).
// No bits at all is what a server that does not tell them sends: nothing to go by.
bool readOnlyFor(std::uint32_t bits, bool ours) {
  return (bits & 07777) != 0 && (bits & (ours ? S_IWUSR : kAnyWrite)) == 0;
}

// A file descriptor closed when it goes out of scope.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) {
      ::close(fd);
    }
  }
};

util::Status writeAllLocal(int fd, const std::string& path, std::string_view content) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return std::unexpected(osError("写入本地文件失败", path, errno));
    }
    content.remove_prefix(static_cast<size_t>(n));
  }
  if (::fsync(fd) != 0) {
    return std::unexpected(osError("写入本地文件失败", path, errno));
  }
  return {};
}

util::Result<SaveMethod> saveLocalInPlace(const std::string& path, std::string_view content) {
  Descriptor file{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
  if (file.fd < 0 && (errno == EACCES || errno == EPERM)) {
    return util::Fail(kReadOnly);
  }
  if (file.fd < 0) {
    return std::unexpected(osError("打开本地文件失败", path, errno));
  }
  if (auto written = writeAllLocal(file.fd, path, content); !written) {
    return std::unexpected(written.error());
  }
  return SaveMethod::InPlace;
}

// The file a path stands for: a symbolic link is followed, so the link itself stays.
std::string localTarget(const std::string& path) {
  std::error_code ec;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : resolved.string();
}

void syncDirectoryOf(const std::string& path) {
  std::string dir = std::filesystem::path(path).parent_path().string();
  Descriptor d{::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (d.fd >= 0) {
    (void)::fsync(d.fd);
  }
}

util::Status writeAllRemote(sftp::File& file, std::string_view content) {
  auto written = file.Write(content);
  util::Status synced = written ? file.Sync() : util::Status{};
  util::Status closed = file.Close();
  if (!written) {
    return std::unexpected(written.error());
  }
  return !synced ? synced : closed;
}

util::Result<SaveMethod> saveRemoteInPlace(sftp::Client& client, const std::string& path,
                                           std::string_view content) {
  if (auto written = client.WriteFile(path, content); !written) {
    if (written.error().Is(util::ErrorKind::PermissionDenied)) {
      return util::Fail(kReadOnly);
    }
    return std::unexpected(written.error());
  }
  return SaveMethod::InPlace;
}

std::string remoteTarget(sftp::Client& client, const std::string& path) {
  auto entry = client.Lstat(path);
  if (!entry || !entry->IsLink) {
    return path;
  }
  auto real = client.RealPath(path);
  return real ? *real : path;
}

// A replacement is made by us, so it would belong to us: another owner's file is written in place.
bool ownedAlike(const sftp::FileInfo& original, const sftp::FileInfo& made) {
  return !original.HasOwner || !made.HasOwner ||
         (original.Uid == made.Uid && original.Gid == made.Gid);
}

// A save cut off by a dropped connection leaves its temporary file behind; ours are told by the
// name a temporary of this file would have, up to its random part (12 digits, ".part").
void removeLeftovers(sftp::Client& client, const std::string& target) {
  const std::string sample = TempName(sftp::BaseName(target));
  const std::string prefix =
      sample.substr(0, sample.size() - std::string_view("0123456789ab.part").size());
  const std::string dir = sftp::JoinPath(target, "..");
  auto entries = client.ReadDirectory(dir);
  if (!entries) {
    return;
  }
  for (const sftp::protocol::NameEntry& entry : *entries) {
    const std::string& name = entry.filename;
    if (name.size() == sample.size() && name.starts_with(prefix) && name.ends_with(".part")) {
      (void)client.Remove(sftp::JoinPath(dir, name));
    }
  }
}

}  // namespace

util::Result<SaveMethod> SaveLocalFile(const std::string& path, std::string_view content) {
  const std::string target = localTarget(path);
  struct stat old {};
  const bool existed = ::stat(target.c_str(), &old) == 0;
  if (existed && readOnlyFor(old.st_mode, old.st_uid == ::geteuid())) {
    return util::Fail(kReadOnly);
  }
  const std::string temp = LocalTempBeside(target);
  Descriptor file{::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
  if (file.fd < 0) {
    if (errno == EACCES || errno == EPERM) {
      return saveLocalInPlace(target, content);
    }
    return std::unexpected(osError("创建临时文件失败", temp, errno));
  }
  auto discard = [&](util::Error error) -> util::Result<SaveMethod> {
    ::unlink(temp.c_str());
    return std::unexpected(std::move(error));
  };
  if (existed && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
      ::fchown(file.fd, old.st_uid, old.st_gid) != 0) {
    ::unlink(temp.c_str());
    return saveLocalInPlace(target, content);
  }
  // Private while the content goes in; the original's bits only once it is whole.
  if (auto written = writeAllLocal(file.fd, temp, content); !written) {
    return discard(written.error());
  }
  if (::fchmod(file.fd, existed ? old.st_mode & 07777 : 0644) != 0) {
    return discard(osError("设置本地文件权限失败", temp, errno));
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    return discard(osError("重命名本地文件失败", target, errno));
  }
  syncDirectoryOf(target);
  return SaveMethod::Replaced;
}

util::Result<SaveMethod> SaveRemoteFile(sftp::Client& client, const std::string& path,
                                        std::string_view content) {
  const std::string target = remoteTarget(client, path);
  auto old = client.Stat(target);
  if (old && readOnlyFor(old->Permissions, false)) {
    return util::Fail(kReadOnly);
  }
  removeLeftovers(client, target);
  const std::string temp = RemoteTempBeside(target);
  auto file = client.Open(temp, sftp::OpenMode::CreateNew);
  if (!file) {
    if (file.error().Is(util::ErrorKind::PermissionDenied)) {
      return saveRemoteInPlace(client, target, content);
    }
    return util::Fail("创建临时文件失败", file.error());
  }
  auto discard = [&](std::string_view what, util::Error error) -> util::Result<SaveMethod> {
    (void)client.Remove(temp);
    return util::Fail(what, std::move(error));
  };
  auto made = client.Stat(temp);
  if (old && made && old->HasOwner && made->HasOwner && old->Uid == made->Uid &&
      readOnlyFor(old->Permissions, true)) {
    (void)(*file)->Close();
    (void)client.Remove(temp);
    return util::Fail(kReadOnly);
  }
  if (old && made && !ownedAlike(*old, *made)) {
    (void)(*file)->Close();
    (void)client.Remove(temp);
    return saveRemoteInPlace(client, target, content);
  }
  // Private while the content goes in; the original's bits (or the server's default for a new
  // file) only once it is whole.
  const std::uint32_t finalBits = old ? old->Permissions : made ? made->Permissions : 0644;
  (void)client.SetPermissions(temp, 0600);
  if (auto written = writeAllRemote(**file, content); !written) {
    return discard("写入远程文件失败", written.error());
  }
  if (auto bits = client.SetPermissions(temp, finalBits); !bits) {
    return discard("设置远程文件权限失败", bits.error());
  }
  if (auto placed = ReplaceRemote(client, temp, target); !placed) {
    return util::Fail("保存远程文件失败", placed.error());
  }
  return SaveMethod::Replaced;
}

}  // namespace corvane::transfer
