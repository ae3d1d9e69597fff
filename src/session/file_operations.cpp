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
#include "platform/trash.h"
#include "session/local_files.h"
#include "session/terminal_session.h"

namespace corvane::session {
namespace {

constexpr std::string_view kNoChannel = "SFTP 信道未就绪";

// Local and remote creation both report a taken name through this; the kind lets a caller tell it
// from other failures.
util::Error alreadyExists(const std::string& name) {
  return util::Error("同名文件或目录已存在: " + name, util::ErrorKind::AlreadyExists);
}

util::Status createLocalFile(const std::string& path, const std::string& name) {
  // O_EXCL makes the test for an existing entry and the creation one step, so a file that appears
  // at the last moment is never opened or emptied. The mode is further reduced by the process's
  // umask.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) {
      return std::unexpected(alreadyExists(name));
    }
    return util::Fail(std::string("创建文件失败: ") + std::strerror(errno));
  }
  // Some file systems, network ones above all, report a failed write only on closing.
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
  // Only this kind gets the common wording; other errors keep the client's message behind a prefix
  // naming what was being created.
  if (made.error().Is(util::ErrorKind::AlreadyExists)) {
    return std::unexpected(alreadyExists(name));
  }
  return util::Fail(std::string(directory ? "创建目录失败: " : "创建文件失败: ") +
                    made.error().Message());
}

// A link to a folder is removed itself, so it does not count as one.
bool countsAsFolder(const sftp::FileEntry& row) {
  // Without the test for links, removeRemoteTree would go through the link and empty the folder it
  // points to.
  return row.IsDir && !row.Mode.starts_with("L");
}

// The remote entry, and for a folder everything inside it first; a link is removed itself.
util::Status removeRemoteTree(sftp::Client& client, const std::string& path, bool folder) {
  if (!folder) {
    return client.Remove(path);
  }
  // SFTP removes only empty directories, so the contents must go first and the folder itself last.
  auto entries = client.ReadDirectory(path);
  if (!entries) {
    return std::unexpected(entries.error());
  }
  for (const auto& entry : *entries) {
    const std::string inside = sftp::JoinPath(path, entry.filename);
    // The first failure ends the whole removal; entries removed before it stay removed.
    if (auto removed = removeRemoteTree(client, inside, entry.attrs.IsDir()); !removed) {
      return removed;
    }
  }
  return client.RemoveDirectory(path);
}

// Removes for good: a local entry with everything inside, or a remote one over `client`.
util::Status removeNow(sftp::Client* client, bool local, const sftp::FileEntry& row) {
  if (local) {
    return local_files::Remove(row.Path);
  }
  if (client == nullptr) {
    return util::Fail(std::string(kNoChannel));
  }
  return removeRemoteTree(*client, row.Path, countsAsFolder(row));
}

}  // namespace

bool TerminalSession::isLocal() const {
  return model::IsLocal(*Host);
}

// Takes no lock: the caller must hold mu, as NavigateTo does. The selection is cleared as well, so
// a new one has to be set afterwards.
void TerminalSession::resetDirState(const std::string& dir) {
  CurrentDir = dir;
  PathInput = dir;
  selectedPath.clear();
  hasDirModTime = false;
  lastListDuration = {};
  ++fileRefreshGen;
}

void TerminalSession::NavigateTo(const std::string& path, const std::string& select) {
  const std::string dir = path.empty() ? "/" : path;
  {
    std::lock_guard lock(mu);
    resetDirState(dir);
    selectedPath = select;
  }
  RefreshFiles();
  notifyDirChanged(dir);
}

void TerminalSession::NavigateUp() {
  const std::string dir = currentDir();
  // For /var/log the remote path becomes /var/log/.., which is cleaned to /var. At the top the
  // parent equals the folder itself, and nothing is navigated.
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
  // The remote home is derived from the user name without asking the server: root gives /root,
  // deploy gives /home/deploy, and an empty name gives /.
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
  // Called with mu released, because UploadLocalPaths takes it and the picker might answer at
  // once. The weak pointer lets the session end while the picker is still open.
  picker(folders, [weak = weak_from_this(), targetDir](const std::vector<std::string>& chosen) {
    if (auto self = weak.lock(); self && !chosen.empty()) {
      self->UploadLocalPaths(chosen, targetDir);
    }
  });
}

// One path the user gave for upload, and whether the target directory holds an entry of its
// name that the upload would replace (a file for a file, a folder to merge into for a folder).
struct TerminalSession::PlannedUpload {
  std::string path;
  std::string targetDir;
  std::string name;
  bool folder = false;
  bool conflict = false;
  bool replace = false;  // the user chose to replace
};

void TerminalSession::UploadLocalPaths(const std::vector<std::string>& paths,
                                       const std::string& targetDir) {
  std::shared_ptr<sftp::Client> client;
  std::string target = targetDir;
  {
    std::lock_guard lock(mu);
    if (!SFTPClient || !TransferMgr) {
      return;
    }
    client = SFTPClient;
    if (target.empty()) {
      // Fixed now, before the background work starts, so navigating elsewhere afterwards does not
      // redirect the upload.
      target = CurrentDir.empty() ? "/" : CurrentDir;
    }
  }
  platform::RunInBackground("upload", [self = shared_from_this(), client, paths, target] {
    std::vector<PlannedUpload> plan;
    for (const auto& raw : paths) {
      // Paths are trimmed, and those left empty are dropped from the plan.
      if (const std::string path(util::TrimSpace(raw)); !path.empty()) {
        plan.push_back(planUpload(*client, path, target));
      }
    }
    self->queueUploads(std::move(plan), 0, false);
  });
}

TerminalSession::PlannedUpload TerminalSession::planUpload(sftp::Client& client,
                                                           const std::string& path,
                                                           const std::string& targetDir) {
  PlannedUpload item{.path = path, .targetDir = targetDir, .name = transfer::UploadName(path)};
  struct stat st {};
  // Follows links, so a link to a folder counts as a folder. A path that cannot be examined counts
  // as a file.
  item.folder = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  if (!item.name.empty()) {
    auto there = client.Lstat(sftp::JoinPath(targetDir, item.name));
    // Only a like pair is a conflict: a folder meeting a real folder, or a file meeting anything
    // but a folder. A file named docs against a remote folder docs raises no question and is
    // queued with replace still false; so is an entry whose Lstat failed.
    item.conflict = there && (item.folder ? there->IsDir && !there->IsLink : !there->IsDir);
  }
  return item;
}

// Queues the plan from `from` on, stopping to ask before the first upload that would replace
// something the user has not agreed to. Runs in the background.
void TerminalSession::queueUploads(std::vector<PlannedUpload> plan, size_t from, bool replaceAll) {
  std::shared_ptr<transfer::Manager> manager;
  {
    std::lock_guard lock(mu);
    // Fetched anew on each run, since an answer may come long after the plan was made and the
    // manager may be gone by then.
    manager = TransferMgr;
  }
  if (!manager) {
    return;
  }
  int queued = 0;
  for (size_t i = from; i < plan.size(); ++i) {
    PlannedUpload& item = plan[i];
    item.replace = item.replace || replaceAll;
    if (item.conflict && !item.replace) {
      // The whole plan moves into the question, so neither it nor item may be used after this and
      // the loop must end. With a conflict at index 1 of three, item 0 is already queued; skipping
      // resumes at 2, replacing resumes at 1.
      askToReplace(std::move(plan), i);
      break;
    }
    if (auto task = manager->AddUploadTask(item.path, item.targetDir, item.replace)) {
      ++queued;
    } else {
      // One failed item is reported and the loop goes on with the rest.
      showFileNotice("上传失败: " + task.error().Message());
    }
  }
  // Also reached when the loop stopped for a question, so uploads queued before it are shown
  // without waiting for the answer.
  if (queued > 0) {
    {
      std::lock_guard lock(mu);
      ShowTransfer = true;
    }
    notifyUpdate();
  }
}

void TerminalSession::askToReplace(std::vector<PlannedUpload> plan, size_t at) {
  // The values are button positions and must keep the order of the buttons below: 0 replaces, 1
  // skips, 2 replaces all, 3 cancels.
  enum Answer { replaceOne, skip, replaceAll, cancel };
  // Refers into plan, so the texts of the box must be built before plan is moved into the
  // callback.
  const PlannedUpload& item = plan[at];
  FileQuestion question;
  question.box = {
      .kind = toolkit::MessageKind::Warning,
      .title = "上传",
      .message =
          std::string(item.folder ? "文件夹" : "文件") + "“" + item.name + "”在目标目录中已存在",
      .detail = item.folder ? "覆盖会把上传的文件夹合并进已有的文件夹，其中的同名文件将被替换。"
                            : "覆盖会用上传的文件替换服务器上的同名文件。",
      .buttons = {"覆盖", "跳过", "全部覆盖", "取消"},
      .defaultButton = skip,
      .cancelButton = cancel,
  };
  // Mutable because answering changes the plan and moves it out; the callback therefore serves for
  // one answer only.
  question.answered = [weak = weak_from_this(), plan = std::move(plan),
                       at](std::optional<int> answer) mutable {
    auto self = weak.lock();
    // Closing the box without an answer counts as cancelling. The rest of the plan is dropped,
    // while uploads queued earlier go on.
    if (!self || !answer || *answer == cancel) {
      return;
    }
    plan[at].replace = *answer != skip;
    // A replaced item is visited again, now with its replace flag set, and so passes the check
    // that stopped it before.
    const size_t next = *answer == skip ? at + 1 : at;
    platform::RunInBackground("upload", [self, plan = std::move(plan), next, answer] {
      self->queueUploads(std::move(plan), next, *answer == replaceAll);
    });
  };
  askFileQuestion(std::move(question));
}

void TerminalSession::DownloadEntry(const sftp::FileEntry& row) {
  std::shared_ptr<transfer::Manager> manager;
  {
    std::lock_guard lock(mu);
    manager = TransferMgr;
  }
  if (!manager) {
    showFileNotice("下载失败: " + std::string(kNoChannel));
    return;
  }
  // The path is copied because row is only a reference and may be gone when the work runs.
  platform::RunInBackground("download", [self = shared_from_this(), manager, path = row.Path] {
    auto task = manager->AddDownloadTask(path, platform::DownloadsDir());
    if (!task) {
      self->showFileNotice("下载失败: " + task.error().Message());
      return;
    }
    {
      std::lock_guard lock(self->mu);
      self->ShowTransfer = true;
    }
    self->notifyUpdate();
  });
}

void TerminalSession::learnDownloadsLabel() {
  // Looked up before locking, so that mu is held just for the assignment.
  std::string label = platform::DownloadsDirLabel();
  std::lock_guard lock(mu);
  DownloadsLabel = std::move(label);
}

void TerminalSession::showFileNotice(const std::string& text) {
  {
    std::lock_guard lock(mu);
    // The serial grows with each notice, so the same text shown twice in a row can still be told
    // apart as two notices.
    FileNotice = {.text = text, .serial = FileNotice.serial + 1};
  }
  notifyUpdate();
}

void TerminalSession::askFileQuestion(FileQuestion question) {
  {
    std::lock_guard lock(mu);
    // Questions are queued rather than replaced, so one from an upload and one from a deletion can
    // wait together.
    PendingFileQuestions.push_back(std::move(question));
  }
  notifyUpdate();
}

util::Result<CreatedEntry> TerminalSession::newEntryTarget(const std::string& dir,
                                                           const std::string& name,
                                                           bool directory) const {
  auto clean = validateNewEntryName(name, directory ? "目录名称" : "文件名称");
  if (!clean) {
    return std::unexpected(clean.error());
  }
  // An empty dir means the current folder; if that is empty too, the base becomes "." locally and
  // "/" remotely.
  std::string base = dir.empty() ? currentDir() : dir;
  if (isLocal()) {
    return CreatedEntry{local_files::Join(base.empty() ? "." : base, *clean), *clean};
  }
  return CreatedEntry{sftp::JoinPath(base.empty() ? "/" : base, *clean), *clean};
}

// Works on the calling thread and may wait for the disk or the network, so it belongs in the
// background. On success it returns the full path and the cleaned name that were used.
util::Result<CreatedEntry> TerminalSession::createEntry(const std::string& dir,
                                                        const std::string& name, bool directory) {
  auto target = newEntryTarget(dir, name, directory);
  if (!target) {
    return target;
  }
  util::Status made;
  if (isLocal()) {
    struct stat st {};
    // lstat also finds a link whose target is missing. An entry that appears after this check is
    // still caught by the creation itself, which then fails with EEXIST.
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

void TerminalSession::AskToDelete(const sftp::FileEntry& row) {
  const bool folder = countsAsFolder(row);
  const bool local = isLocal();
  std::string detail = local ? "将移到回收站。" : "此操作无法撤销。";
  if (folder) {
    detail +=
        local ? "文件夹及其中的全部内容都将移到回收站。" : "文件夹及其中的全部内容都将被删除。";
  }
  FileQuestion question;
  question.box = DeleteQuestion("删除", row.Name, std::move(detail));
  question.answered = [weak = weak_from_this(), row](std::optional<int> answer) {
    // A box closed without an answer gives an empty optional, which never equals 0, so nothing is
    // deleted.
    if (auto self = weak.lock(); self && answer == 0) {
      self->DeleteEntry(row);
    }
  };
  askFileQuestion(std::move(question));
}

void TerminalSession::askToDeletePermanently(const sftp::FileEntry& row) {
  FileQuestion question;
  question.box = {.kind = toolkit::MessageKind::Warning,
                  .title = "永久删除",
                  .message = "此位置没有回收站，要永久删除 " + row.Name + " 吗？",
                  .detail = "此操作无法撤销。",
                  .buttons = {"永久删除", "取消"},
                  .defaultButton = 1,
                  .cancelButton = 1};
  question.answered = [weak = weak_from_this(), row](std::optional<int> answer) {
    if (auto self = weak.lock(); self && answer == 0) {
      // Passing true bypasses the trash; otherwise the same attempt would fail again and bring
      // back this question.
      self->DeleteEntry(row, true);
    }
  };
  askFileQuestion(std::move(question));
}

void TerminalSession::DeleteEntry(const sftp::FileEntry& row, bool permanently) {
  std::shared_ptr<sftp::Client> client;
  {
    std::lock_guard lock(mu);
    // May be null: a local deletion does not need it, and removeNow reports it for a remote one.
    client = SFTPClient;
  }
  const bool local = isLocal();
  platform::RunInBackground("delete", [self = shared_from_this(), client, local, row, permanently] {
    util::Status deleted;
    if (local && !permanently) {
      auto trashed = platform::MoveToTrash(row.Path);
      // Only a missing trash leads to the offer to delete for good; other trash errors are shown
      // as failures. Nothing has been removed yet, so returning without a refresh is right.
      if (!trashed && trashed.error().noTrash) {
        self->askToDeletePermanently(row);
        return;
      }
      deleted = trashed ? util::Status{} : util::Fail(trashed.error().message);
    } else {
      deleted = removeNow(client.get(), local, row);
    }
    if (!deleted) {
      self->showFileNotice("删除失败: " + deleted.error().Message());
    }
    // Refreshes after a failure too, because a folder may have lost part of its contents before
    // the error.
    self->RefreshFiles();
  });
}

void TerminalSession::onTransferFinished(const std::shared_ptr<transfer::Task>& task) {
  bool uploaded = false;
  {
    std::shared_lock lock(task->mu);
    // Copied out so that the task's lock is released before the refresh and the notification. Only
    // a completed upload can have added to the listed folder; other outcomes just notify.
    uploaded = task->Type == transfer::TaskUpload && task->Status == transfer::StatusCompleted;
  }
  if (uploaded) {
    RefreshFiles();
  }
  notifyUpdate();
}

}  // namespace corvane::session
