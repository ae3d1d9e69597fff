// A session whose link was lost reconnects by itself, waiting longer after each failure, and
// takes the new shell back to the directory the lost one was in.
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <shared_mutex>

#include "session/terminal_session.h"

namespace corvane::session {
namespace {

constexpr std::string_view kReconnectStopped = "连接已断开，已停止自动重新连接";
// How long a reconnected shell may take to show its prompt before it is left where it starts.
constexpr auto kPromptWithin = std::chrono::seconds(15);
// How often a reconnected shell is looked at while it has not shown its prompt yet.
constexpr auto kPromptCheckEvery = std::chrono::milliseconds(100);

// Typed into the user's shell, so a name that could end the line early is not typed at all,
// and the rest is quoted whole. The leading space keeps the line out of the shell's history.
std::optional<std::string> cdCommand(const std::string& dir) {
  if (std::ranges::any_of(dir, [](unsigned char c) { return c < 0x20 || c == 0x7F; })) {
    return std::nullopt;
  }
  std::string quoted = "'";
  for (char c : dir) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return " cd -- " + quoted + "'\r";
}

// Copies that failed this long before the loss was noticed failed of it: an SFTP request waits
// for its answer no longer than the link is given to show it is alive.
constexpr auto kCutOffWithin = std::chrono::seconds(30);

std::vector<std::shared_ptr<transfer::Task>> cutOffByLoss(const transfer::Manager* manager) {
  std::vector<std::shared_ptr<transfer::Task>> cut;
  if (manager == nullptr) {
    return cut;
  }
  const auto since = std::chrono::system_clock::now() - kCutOffWithin;
  for (const auto& task : manager->GetTasks()) {
    std::shared_lock lock(task->mu);
    if (task->Status == transfer::StatusWaiting || task->Status == transfer::StatusRunning ||
        (task->Status == transfer::StatusFailed && task->FinishedAt >= since)) {
      cut.insert(cut.begin(), task);  // oldest first, as they were queued
    }
  }
  return cut;
}

std::string parentOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

}  // namespace

std::string ReconnectedDivider(std::chrono::system_clock::time_point at) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char clock[16] = {};
  std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
  return std::string("—— 已重新连接 ") + clock + " ——";
}

void TerminalSession::StopReconnecting() {
  {
    std::lock_guard lock(mu);
    if (ReconnectAttempt == 0) {
      return;
    }
  }
  stopAll(kReconnectStopped, false);
}

void TerminalSession::beginReconnecting(std::uint64_t gen) {
  std::shared_ptr<transfer::Manager> transfers;
  {
    std::lock_guard lock(mu);
    transfers = TransferMgr;
  }
  auto cutOff = cutOffByLoss(transfers.get());  // the manager's locks are not taken under ours
  {
    std::lock_guard lock(mu);
    if (gen != startGen || Connecting || Connected || ReconnectAttempt > 0) {
      return;
    }
    dirBeforeLoss = shellReportedDir ? shellReportedDir : std::optional(lastShellDir);
    transfersCutOff = std::move(cutOff);
    lostAt = SyncTime::clock::now();
    ReconnectAttempt = 1;
    scheduleReconnect(reconnectPlan.firstWait);
  }
  notifyUpdate();
}

void TerminalSession::scheduleReconnect(std::chrono::milliseconds wait) {
  const std::uint64_t round = ++reconnectRound;
  reconnectTimer =
      reconnectClock()->callAt(SyncTime::clock::now() + wait, [weak = weak_from_this(), round] {
        if (auto self = weak.lock()) {
          self->reconnectDue(round);
        }
      });
}

void TerminalSession::reconnectDue(std::uint64_t round) {
  {
    std::lock_guard lock(mu);
    if (round != reconnectRound || ReconnectAttempt == 0) {
      return;
    }
    reconnectTimer = 0;
  }
  Start();
}

void TerminalSession::afterFailedAttempt(bool retryable) {
  if (ReconnectAttempt == 0) {
    return;
  }
  const int doublings = std::min(ReconnectAttempt, 16);
  const std::chrono::milliseconds wait = std::min<std::chrono::milliseconds>(
      reconnectPlan.firstWait * (1 << doublings), reconnectPlan.longestWait);
  const bool timeLeft = SyncTime::clock::now() + wait - lostAt <= reconnectPlan.giveUpAfter;
  if (!retryable || !timeLeft) {
    stopReconnecting();
    return;
  }
  ++ReconnectAttempt;
  scheduleReconnect(wait);
}

void TerminalSession::stopReconnecting() {
  ReconnectAttempt = 0;
  ++reconnectRound;
  if (reconnectTimer != 0) {
    reconnectTimers->cancel(std::exchange(reconnectTimer, 0));
  }
}

std::shared_ptr<SyncClock> TerminalSession::reconnectClock() {
  if (!reconnectTimers) {
    reconnectTimers = newSteadySyncClock();
  }
  return reconnectTimers;
}

std::optional<std::string> TerminalSession::takeDirToReturnTo(const std::string& startDir) {
  std::optional<std::string> dir = std::exchange(dirBeforeLoss, std::nullopt);
  if (!ReturnToShellDir || !dir || dir->empty() || *dir == startDir) {
    return std::nullopt;
  }
  return dir;
}

void TerminalSession::returnToDirWhenReady(std::uint64_t gen, std::string dir, SyncTime adoptedAt) {
  const auto now = SyncTime::clock::now();
  std::shared_ptr<toolkit::terminal::View> term;
  std::shared_ptr<SyncClock> clock;
  SyncDuration quiet{};
  {
    std::lock_guard lock(mu);
    if (gen != startGen || !Connected || now - adoptedAt >= kPromptWithin) {
      return;
    }
    term = Term;
    clock = reconnectClock();
    quiet = reconnectPlan.promptQuiet;
  }
  const SyncTime lastOutput{std::chrono::nanoseconds(lastOutputNs.load())};
  if (lastOutput > adoptedAt && now - lastOutput >= quiet) {
    if (auto typed = cdCommand(dir)) {
      term->SendText(*typed);
    }
    return;
  }
  clock->callAt(now + kPromptCheckEvery,
                [weak = weak_from_this(), gen, dir = std::move(dir), adoptedAt]() mutable {
                  if (auto self = weak.lock()) {
                    self->returnToDirWhenReady(gen, std::move(dir), adoptedAt);
                  }
                });
}

// From the start of each file: what the lost copies wrote went with them.
void TerminalSession::resumeTransfers(const std::shared_ptr<transfer::Manager>& manager,
                                      const std::vector<std::shared_ptr<transfer::Task>>& cutOff) {
  for (const auto& task : cutOff) {
    std::string type, local, remote;
    bool merge = false;
    {
      std::shared_lock lock(task->mu);
      type = task->Type;
      local = task->LocalPath;
      remote = task->RemotePath;
      merge = task->MergeIntoExisting;
    }
    auto queued = type == transfer::TaskUpload
                      ? manager->AddUploadTask(local, parentOf(remote), merge)
                      : manager->AddDownloadTask(remote, parentOf(local));
    if (!queued) {
      showFileNotice("无法继续传输 " + std::filesystem::path(local).filename().string() + ": " +
                     queued.error().Message());
    }
  }
}

}  // namespace corvane::session
