// What the user does in the file panel: navigating, creating and deleting entries, queueing
// transfers. Anything that touches the file system or the network runs in the background.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/sftp/remote_path.h"
#include "core/util/text.h"
#include "platform/background.h"
#include "platform/dirs.h"
#include "session/local_files.h"
#include "session/terminal_session.h"

namespace corvane::session {
namespace {

constexpr std::string_view kNoChannel = "SFTP 信道未就绪";

util::Error alreadyExists(const std::string& name) {
  return util::Error("同名文件或目录已存在: " + name, util::ErrorKind::AlreadyExists);
}

util::Status createLocalFile(const std::string& path, const std::string& name) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) {
      return std::unexpected(alreadyExists(name));
    }
    return util::Fail(std::string("创建文件失败: ") + std::strerror(errno));
  }
  if (::close(fd) != 0) {
    return util::Fail(std::string("写入文件失败: ") + std::strerror(errno));
  }
  return {};
}

util::Status createLocalDir(const std::string& path, const std::string& name) {
  if (::mkdir(path.c_str(), 0755) != 0) {
    if (errno == EEXIST) {
      return std::unexpected(alreadyExists(name));
    }
    return util::Fail(std::string("创建目录失败: ") + std::strerror(errno));
  }
  return {};
}

util::Status createRemote(sftp::Client& client, const std::string& path, const std::string& name,
                          bool directory) {
  util::Status made = directory ? client.Mkdir(path) : client.CreateEmptyFile(path);
  if (made) {
    return {};
  }
  if (made.error().Is(util::ErrorKind::AlreadyExists)) {
    return std::unexpected(alreadyExists(name));
  }
  return util::Fail(std::string(directory ? "创建目录失败: " : "创建文件失败: ") +
                    made.error().Message());
}

}  // namespace

bool TerminalSession::isLocal() const {
  return model::IsLocal(*Host);
}

void TerminalSession::resetDirState(const std::string& dir) {
  CurrentDir = dir;
  PathInput = dir;
  selectedPath.clear();
  hasDirModTime = false;
  lastListDuration = {};
  ++fileRefreshGen;
}

void TerminalSession::NavigateTo(const std::string& path) {
  const std::string dir = path.empty() ? "/" : path;
  {
    std::lock_guard lock(mu);
    resetDirState(dir);
  }
  RefreshFiles();
  notifyDirChanged(dir);
}

void TerminalSession::NavigateUp() {
  const std::string dir = currentDir();
  const std::string parent =
      isLocal() ? local_files::Parent(dir) : sftp::CleanPath(sftp::JoinPath(dir, ".."));
  if (parent != dir) {
    NavigateTo(parent);
  }
}

void TerminalSession::NavigateHome() {
  if (isLocal()) {
    auto home = platform::HomeDir();
    NavigateTo(home && !home->empty() ? *home : "/");
    return;
  }
  const std::string& user = Host->Username;
  NavigateTo(user == "root" ? "/root" : user.empty() ? "/" : "/home/" + user);
}

void TerminalSession::UploadFiles(const std::string& targetDir, bool folders) {
  UploadPicker picker;
  {
    std::lock_guard lock(mu);
    if (isLocal() || !SFTPClient || !TransferMgr) {
      return;
    }
    picker = pickUploadFiles;
  }
  if (!picker) {
    return;
  }
  picker(folders, [weak = weak_from_this(), targetDir](const std::vector<std::string>& chosen) {
    if (auto self = weak.lock(); self && !chosen.empty()) {
      self->UploadLocalPaths(chosen, targetDir);
    }
  });
}

void TerminalSession::UploadLocalPaths(const std::vector<std::string>& paths,
                                       const std::string& targetDir) {
  std::shared_ptr<transfer::Manager> manager;
  std::string target = targetDir;
  {
    std::lock_guard lock(mu);
    if (!SFTPClient || !TransferMgr) {
      return;
    }
    manager = TransferMgr;
    if (target.empty()) {
      target = CurrentDir.empty() ? "/" : CurrentDir;
    }
  }
  platform::RunInBackground("upload", [self = shared_from_this(), manager, paths, target] {
    int queued = 0;
    for (const auto& raw : paths) {
      const std::string path(util::TrimSpace(raw));
      if (!path.empty() && manager->AddUploadTask(path, target)) {
        ++queued;
      }
    }
    if (queued > 0) {
      {
        std::lock_guard lock(self->mu);
        self->ShowTransfer = true;
      }
      self->notifyUpdate();
    }
  });
}

void TerminalSession::DownloadEntry(const sftp::FileEntry& row) {
  std::shared_ptr<transfer::Manager> manager;
  {
    std::lock_guard lock(mu);
    manager = TransferMgr;
  }
  if (!manager) {
    return;
  }
  {
    std::lock_guard lock(mu);
    ShowTransfer = true;
  }
  notifyUpdate();
  platform::RunInBackground("download", [self = shared_from_this(), manager, path = row.Path] {
    (void)manager->AddDownloadTask(path, platform::DownloadsDir());
    self->notifyUpdate();
  });
}

util::Result<CreatedEntry> TerminalSession::newEntryTarget(const std::string& dir,
                                                           const std::string& name,
                                                           bool directory) const {
  auto clean = validateNewEntryName(name, directory ? "目录名称" : "文件名称");
  if (!clean) {
    return std::unexpected(clean.error());
  }
  std::string base = dir.empty() ? currentDir() : dir;
  if (isLocal()) {
    return CreatedEntry{local_files::Join(base.empty() ? "." : base, *clean), *clean};
  }
  return CreatedEntry{sftp::JoinPath(base.empty() ? "/" : base, *clean), *clean};
}

util::Result<CreatedEntry> TerminalSession::createEntry(const std::string& dir,
                                                        const std::string& name, bool directory) {
  auto target = newEntryTarget(dir, name, directory);
  if (!target) {
    return target;
  }
  util::Status made;
  if (isLocal()) {
    struct stat st {};
    if (::lstat(target->fullPath.c_str(), &st) == 0) {
      return std::unexpected(alreadyExists(target->cleanName));
    }
    made = directory ? createLocalDir(target->fullPath, target->cleanName)
                     : createLocalFile(target->fullPath, target->cleanName);
  } else {
    std::shared_ptr<sftp::Client> client;
    {
      std::lock_guard lock(mu);
      client = SFTPClient;
    }
    if (!client) {
      return util::Fail(std::string(kNoChannel));
    }
    made = createRemote(*client, target->fullPath, target->cleanName, directory);
  }
  if (!made) {
    return std::unexpected(made.error());
  }
  return target;
}

util::Result<CreatedEntry> TerminalSession::createEmptyFileRaw(const std::string& dir,
                                                               const std::string& name) {
  return createEntry(dir, name, false);
}

util::Result<CreatedEntry> TerminalSession::createDirRaw(const std::string& dir,
                                                         const std::string& name) {
  return createEntry(dir, name, true);
}

void TerminalSession::applyCreatedFileState(const std::string& path) {
  {
    std::lock_guard lock(mu);
    selectedPath = path;
  }
  RefreshFiles();
}

void TerminalSession::DeleteEntry(const sftp::FileEntry& row) {
  std::shared_ptr<sftp::Client> client;
  {
    std::lock_guard lock(mu);
    client = SFTPClient;
  }
  const bool local = isLocal();
  platform::RunInBackground("delete", [self = shared_from_this(), client, local, row] {
    if (local) {
      (void)local_files::Remove(row.Path);
    } else if (client) {
      (void)(row.IsDir ? client->RemoveDirectory(row.Path) : client->Remove(row.Path));
    }
    self->RefreshFiles();
  });
}

void TerminalSession::onTransferFinished(const std::shared_ptr<transfer::Task>& task) {
  bool uploaded = false;
  {
    std::shared_lock lock(task->mu);
    uploaded = task->Type == transfer::TaskUpload && task->Status == transfer::StatusCompleted;
  }
  if (uploaded) {
    RefreshFiles();
  }
  notifyUpdate();
}

}  // namespace corvane::session
