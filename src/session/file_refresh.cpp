// The file panel's refresh machinery: one worker per session at a time, requests made while it
// runs merged into one further run, results dropped when the panel moved on meanwhile.
#include "platform/background.h"
#include "session/local_files.h"
#include "session/terminal_session.h"

namespace corvane::session {
namespace {

constexpr std::string_view kNoSession = "当前无有效终端会话";
constexpr std::string_view kNoChannel = "SFTP 信道未就绪";

}  // namespace

struct TerminalSession::RefreshInputs {
  std::string dir;
  std::uint64_t gen = 0;
  util::TimePoint modTime{};
  bool hasModTime = false;
  bool modTimeSettled = false;
  bool hasHost = false;
  bool local = false;
  std::shared_ptr<sftp::Client> client;
  decltype(testStatDir) statDir;
  decltype(testListDir) listDir;
};

void TerminalSession::triggerRefresh(fileRefreshMode mode, RefreshCallback callback) {
  {
    std::lock_guard lock(mu);
    if (mode == fileRefreshExplicit) {
      ++fileRefreshGen;
      FileLoading = true;
      FileError.clear();
    }
    if (fileRefreshInFlight) {
      if (!fileRefreshPending || mode < fileRefreshPendingMode) {
        fileRefreshPendingMode = mode;
      }
      fileRefreshPending = true;
      if (callback) {
        fileRefreshPendingCbs.push_back(std::move(callback));
      }
      return;
    }
    fileRefreshInFlight = true;
  }
  std::vector<RefreshCallback> callbacks;
  if (callback) {
    callbacks.push_back(std::move(callback));
  }
  platform::RunInBackground(
      "refresh", [self = shared_from_this(), mode, callbacks = std::move(callbacks)]() mutable {
        self->refreshWorker(mode, std::move(callbacks));
      });
}

void TerminalSession::refreshWorker(fileRefreshMode mode, std::vector<RefreshCallback> callbacks) {
  for (;;) {
    // A quiet refresh comes after a command, on activation and on changes: where the shell went
    // by then is where the panel goes.
    if (mode == fileRefreshBackground) {
      followShell();
    }
    RefreshOutcome outcome = runRefresh(mode, readRefreshInputs());
    bool more = false;
    fileRefreshMode next = fileRefreshProbe;
    std::vector<RefreshCallback> nextCallbacks;
    {
      std::lock_guard lock(mu);
      more = std::exchange(fileRefreshPending, false);
      if (more) {
        next = std::exchange(fileRefreshPendingMode, fileRefreshProbe);
        nextCallbacks = std::exchange(fileRefreshPendingCbs, {});
      } else {
        fileRefreshInFlight = false;
      }
      if (mode == fileRefreshExplicit && (!more || next != fileRefreshExplicit)) {
        FileLoading = false;
      }
    }
    for (const auto& callback : callbacks) {
      callback(outcome.changed, outcome.error);
    }
    if (outcome.changed) {
      notifyUpdate();
    }
    if (!more) {
      return;
    }
    mode = next;
    callbacks = std::move(nextCallbacks);
  }
}

TerminalSession::RefreshInputs TerminalSession::readRefreshInputs() const {
  std::lock_guard lock(mu);
  return {CurrentDir,
          fileRefreshGen,
          lastDirModTime,
          hasDirModTime,
          dirModTimeSettled,
          Host != nullptr,
          Host && model::IsLocal(*Host),
          SFTPClient,
          testStatDir,
          testListDir};
}

RefreshOutcome TerminalSession::runRefresh(fileRefreshMode mode, const RefreshInputs& in) {
  // The directory's time is taken before it is listed, in every mode: a change made while the
  // listing runs then leaves the directory newer than the time kept, and the next probe lists
  // it again rather than taking the listing that missed the change for current. A time kept
  // from a listing made within its own second proves nothing yet: a probe lists again.
  const util::TimePoint readAt = std::chrono::system_clock::now();
  auto probed = statDirModTime(in);
  if (mode == fileRefreshProbe) {
    if (!probed) {
      return {false, probed.error()};
    }
    if (in.hasModTime && *probed == in.modTime && in.modTimeSettled) {
      std::lock_guard lock(mu);
      if (CurrentDir == in.dir && fileRefreshGen == in.gen) {
        lastRefreshAt = std::chrono::steady_clock::now();
      }
      return {};
    }
  }
  std::optional<DirTimeReading> dirTime;
  if (probed) {
    dirTime = DirTimeReading{*probed, readAt};
  }
  const auto started = std::chrono::steady_clock::now();
  auto rows = listDirEntries(in);
  const auto took = std::chrono::steady_clock::now() - started;
  return applyListing(mode, in, std::move(rows), took, dirTime);
}

RefreshOutcome TerminalSession::applyListing(fileRefreshMode mode, const RefreshInputs& in,
                                             util::Result<std::vector<sftp::FileEntry>> rows,
                                             std::chrono::steady_clock::duration took,
                                             std::optional<DirTimeReading> dirTime) {
  std::optional<util::Error> error;
  if (!rows) {
    error = rows.error();
  }
  std::lock_guard lock(mu);
  if (CurrentDir != in.dir || fileRefreshGen != in.gen) {
    return {false, error};
  }
  if (!rows) {
    // Rows of another directory under this one's path would be acted on as if they were its:
    // a directory that cannot be listed shows none.
    const bool foreignRows = FileListDir != in.dir;
    if (foreignRows) {
      FileList.clear();
      FileListDir = in.dir;
      ++FileListVersion;
    }
    if (mode == fileRefreshExplicit) {
      FileError = rows.error().Message();
      return {true, error};
    }
    return {foreignRows, error};
  }
  lastListDuration = took;
  lastRefreshAt = std::chrono::steady_clock::now();
  hasDirModTime = dirTime.has_value();
  if (dirTime) {
    lastDirModTime = dirTime->modTime;
    dirModTimeSettled = dirTime->settled();
  }
  if (mode != fileRefreshExplicit && FileListDir == in.dir && fileEntriesEqual(*rows, FileList) &&
      FileError.empty()) {
    return {};
  }
  FileList = std::move(*rows);
  FileListDir = in.dir;
  ++FileListVersion;
  FileError.clear();
  return {true, std::nullopt};
}

util::Result<util::TimePoint> TerminalSession::statDirModTime(const RefreshInputs& in) const {
  if (in.statDir) {
    return in.statDir(in.dir);
  }
  if (!in.hasHost) {
    return util::Fail(std::string(kNoSession));
  }
  if (in.local) {
    return local_files::ModTime(in.dir);
  }
  if (!in.client) {
    return util::Fail(std::string(kNoChannel));
  }
  auto info = in.client->Stat(in.dir);
  if (!info) {
    return std::unexpected(info.error());
  }
  return info->ModTime;
}

util::Result<std::vector<sftp::FileEntry>> TerminalSession::listDirEntries(
    const RefreshInputs& in) const {
  if (in.listDir) {
    return in.listDir(in.dir);
  }
  if (!in.hasHost) {
    return util::Fail(std::string(kNoSession));
  }
  if (in.local) {
    return local_files::List(in.dir);
  }
  if (!in.client) {
    return util::Fail(std::string(kNoChannel));
  }
  return in.client->ListDirectory(in.dir);
}

std::chrono::steady_clock::duration TerminalSession::lastListLatency() const {
  std::function<std::chrono::steady_clock::duration()> stand;
  {
    std::lock_guard lock(mu);
    if (!testListLatency) {
      return lastListDuration;
    }
    stand = testListLatency;
  }
  return stand();
}

std::chrono::steady_clock::time_point TerminalSession::lastRefreshTime() const {
  std::lock_guard lock(mu);
  return lastRefreshAt;
}

bool TerminalSession::isRefreshInFlight() const {
  std::lock_guard lock(mu);
  return fileRefreshInFlight;
}

bool TerminalSession::hasActiveTransfers() const {
  std::function<bool()> stand;
  std::shared_ptr<transfer::Manager> manager;
  {
    std::lock_guard lock(mu);
    stand = testActiveTransfer;
    manager = TransferMgr;
  }
  if (stand) {
    return stand();
  }
  return manager && manager->GetActiveStats().Count > 0;
}

}  // namespace corvane::session
