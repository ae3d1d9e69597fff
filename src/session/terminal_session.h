#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/model/host.h"
#include "core/sftp/client.h"
#include "core/sftp/file_entry.h"
#include "core/ssh/client.h"
#include "core/transfer/manager.h"
#include "core/util/error.h"
#include "session/file_panel.h"
#include "session/file_questions.h"
#include "session/port_forwards.h"
#include "session/session_log.h"
#include "session/sync_clock.h"
#include "session/user_questions.h"
#include "toolkit/terminal/view.h"

namespace corvane::session {

// Asks the user for local files, or folders, and calls back with the chosen paths.
using UploadPicker =
    std::function<void(bool folders, std::function<void(const std::vector<std::string>&)> chosen)>;

// How a session whose link was lost reconnects by itself: the wait before the first attempt,
// doubled after each failure up to `longestWait`, for `giveUpAfter` from the loss; the new
// shell counts as showing its prompt once its output has been quiet for `promptQuiet`.
struct ReconnectPlan {
  std::chrono::milliseconds firstWait{1000};
  std::chrono::milliseconds longestWait{30000};
  std::chrono::milliseconds giveUpAfter{600000};
  std::chrono::milliseconds promptQuiet{300};
};

// The line that marks, under what the lost shell left, where the reconnected one begins.
std::string ReconnectedDivider(std::chrono::system_clock::time_point at);

// The live state behind one terminal tab: its host, the terminal view and, for an SSH host, the
// connection, shell channel, file client and transfer queue. Fields that change after creation
// are guarded by `mu`; the hooks are set before Start and not changed afterwards. Always held
// by a shared pointer: a start keeps the session alive until it has finished.
class TerminalSession : public std::enable_shared_from_this<TerminalSession> {
 public:
  explicit TerminalSession(std::shared_ptr<const model::Host> host);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Begins connecting or starting in the background; nothing while starting or running. Each
  // start connects with the host as `savedHost` gives it then, so a reconnect follows edits.
  void Start();
  // Stops everything and ends with "连接已主动断开". Returns at once even while a start is
  // under way: the start is cancelled, finishes on its own thread and keeps nothing it built.
  void Disconnect();
  // Ends reconnecting by itself after a lost link, cancelling an attempt under way; the tab
  // stays ended, with its output, until the user reconnects.
  void StopReconnecting();
  void Close() { Disconnect(); }

  // Writes what the terminal shows from now on to a file, through reconnects, until the log is
  // stopped or the session disconnected; a log already running ends first.
  void StartLog(std::string path, LogFormat format);
  void StopLog();
  std::shared_ptr<SessionLog> CurrentLog() const;
  std::shared_ptr<PortForwards> CurrentForwards() const;

  bool isConnected() const;
  // Failed or ended, with the message in ErrorMsg; a new session has not ended.
  bool hasEnded() const;
  bool isLocal() const;
  // The record the latest start connected with: `Host`, or the host as saved at that start.
  std::shared_ptr<const model::Host> CurrentHost() const;
  std::string currentDir() const;
  bool consumePendingFocus();
  void notifyDirChanged(const std::string& path);
  void notifyTerminalEnter();
  void notifyTerminalOutput();
  // Asks for a frame that shows what changed (OnUpdate); any thread.
  void notifyUpdate();

  const std::string ID;
  const std::shared_ptr<const model::Host> Host;
  const std::chrono::system_clock::time_point StartTime;

  mutable std::mutex mu;
  std::string Title;
  // The title the program of the current run set for itself; empty until it sets one.
  std::string ProgramTitle;
  // The terminal of the latest run that got one. It outlives its run, so what the run left
  // stays readable, until a new start has a terminal of its own.
  std::shared_ptr<toolkit::terminal::View> Term;
  std::shared_ptr<ssh::Client> Client;
  std::shared_ptr<ssh::TerminalConn> TermConn;
  std::shared_ptr<sftp::Client> SFTPClient;
  std::shared_ptr<transfer::Manager> TransferMgr;
  std::string CurrentDir = "/";
  std::string PathInput = "/";
  // The file panel: the listing of CurrentDir as last applied and how it is kept current. Only
  // the refresh machinery below writes these, but the views read them under `mu`.
  std::vector<sftp::FileEntry> FileList;
  std::string FileListDir;            // the directory FileList lists; CurrentDir once it loaded
  std::uint64_t FileListVersion = 0;  // counts the changes of FileList
  bool FileLoading = false;
  std::string FileError;
  std::string selectedPath;
  bool ShowHidden = false;
  // The panel goes where the shell goes after each command (a setting).
  bool FollowShellDir = true;
  // Questions of file operations waiting to be asked, oldest first, and the panel's notice.
  std::vector<FileQuestion> PendingFileQuestions;
  PanelNotice FileNotice;
  // The download folder as the menus name it ("~/下载"), learnt on the start's thread; empty
  // until then.
  std::string DownloadsLabel;
  bool ShowTransfer = false;
  bool Connecting = false;
  bool Connected = false;
  std::string ErrorMsg;
  // The end in ErrorMsg is no fault: the shell exited with status 0, or the user disconnected.
  bool EndedCleanly = false;
  // After the link was lost the session reconnects by itself: the number of the attempt under
  // way or waited for, from 1; 0 when it is not reconnecting.
  int ReconnectAttempt = 0;
  // A reconnected shell is taken back to the directory the lost one was in (a setting).
  bool ReturnToShellDir = true;
  bool pendingFocus = true;
  // The host key question the start waits on, for the view to put to the user; none when the
  // start asks nothing.
  std::shared_ptr<HostKeyAsk> PendingHostKey;
  // The password, pass phrase or server prompts the start waits on, likewise.
  std::shared_ptr<LoginAsk> PendingLogin;
  // Secrets typed at a login that worked and that the user chose to store with the host; the
  // view takes them and saves them.
  std::optional<ssh::LearnedSecrets> SecretsToRemember;
  // The log the terminal's output goes to; none while not recording.
  std::shared_ptr<SessionLog> Log;
  // The port forwards, made by the first start of an SSH host and kept through reconnects; none
  // for a local terminal.
  std::shared_ptr<PortForwards> Forwards;

  int ColorIndex = 0;
  // Lines of history each terminal of this session keeps; set before Start.
  size_t HistoryLines = 10000;
  // Set before Start; tests shorten the waits.
  ReconnectPlan reconnectPlan;
  // Where the next local start's shell starts, asked on its thread; the home directory when
  // unset or when it names no directory. Used once: a later start begins at home.
  std::function<std::string()> startDir;
  std::function<void()> OnUpdate;
  // The host as saved now, asked on the starting thread at each start; none for a host that is
  // not saved (any more), whose start then keeps the record it connected with last.
  std::function<std::shared_ptr<const model::Host>()> savedHost;
  // A host by its ID, saved or made for this run (a quick connect's jump hosts), asked where
  // Start is called, with `savedHost`, for each hop of the chain of jump hosts; none when there
  // is no such host.
  std::function<std::shared_ptr<const model::Host>(const std::string& id)> hostByID;
  std::function<void(const model::Host&)> OnSSHIntercept;
  std::function<void(TerminalSession&, const std::string&)> onDirChanged;
  std::function<void(TerminalSession&)> onTerminalEnter;
  std::function<void(TerminalSession&)> onTerminalOutput;
  // Puts the desktop's file chooser in front of the user and calls back with the chosen paths
  // (none when cancelled); set by the view before Start, called on the UI thread. Without it
  // nothing can be uploaded through a chooser.
  UploadPicker pickUploadFiles;
  // Stand-ins for the directory status query, the listing and the active-transfer check, so
  // tests can steer the refresh machinery; unset in normal operation. Set before use.
  std::function<util::Result<util::TimePoint>(const std::string&)> testStatDir;
  std::function<util::Result<std::vector<sftp::FileEntry>>(const std::string&)> testListDir;
  std::function<bool()> testActiveTransfer;
  // Stand-in for the measured duration of the last listing, so a slow directory needs no wait.
  std::function<std::chrono::steady_clock::duration()> testListLatency;

  // File panel operations. None of them waits on the file system or the network: the work runs
  // in the background and OnUpdate asks for the frame that shows its outcome.
  void triggerRefresh(fileRefreshMode mode, RefreshCallback callback = {});
  void RefreshFiles() { triggerRefresh(fileRefreshExplicit); }
  // Opens a folder, with the row at `select` selected from the moment it shows.
  void NavigateTo(const std::string& path, const std::string& select = {});
  // As NavigateTo for a folder; a path that names a file opens its folder with it selected.
  void GoToPath(const std::string& path);
  void NavigateUp();
  void NavigateHome();
  // Lets the user pick local files, or folders, for the directory (CurrentDir when empty);
  // nothing for a local session. UI thread: the chooser answers there later.
  void UploadFiles(const std::string& targetDir, bool folders = false);
  // Queues files and folders; the walk of a folder and every stat run in the background. A file
  // or folder whose name the target directory already holds is queued only once the user has
  // chosen to replace it (see PendingFileQuestions); what cannot be queued says why in the
  // panel's notice.
  void UploadLocalPaths(const std::vector<std::string>& paths, const std::string& targetDir);
  // Queues a row (file or folder) for download into the user's download folder, under a free
  // name; when it cannot be queued the panel's notice says why.
  void DownloadEntry(const sftp::FileEntry& row);
  // Create in `dir` (CurrentDir when empty) and return the full path and the cleaned name. They
  // block on the file system or the network: callers run them off the UI thread.
  util::Result<CreatedEntry> createEmptyFileRaw(const std::string& dir, const std::string& name);
  util::Result<CreatedEntry> createDirRaw(const std::string& dir, const std::string& name);
  void applyCreatedFileState(const std::string& path);
  // Asks whether to delete the row (see PendingFileQuestions) and deletes it when the user says
  // so; an unanswered question deletes nothing.
  void AskToDelete(const sftp::FileEntry& row);
  // Deletes at once: a local entry goes to the trash (or, `permanently`, is removed), a remote
  // folder goes with everything inside. Where the local file system has no trash the user is
  // asked whether to delete permanently; a failure says why in the panel's notice.
  void DeleteEntry(const sftp::FileEntry& row, bool permanently = false);
  // Puts a new notice in the file panel and asks for the frame that shows it; any thread.
  void showFileNotice(const std::string& text);
  // Queues a question for the view; any thread.
  void askFileQuestion(FileQuestion question);

  // What the file sync controller reads; zero values for a session that has none.
  std::chrono::steady_clock::duration lastListLatency() const;
  std::chrono::steady_clock::time_point lastRefreshTime() const;
  bool isRefreshInFlight() const;
  bool hasActiveTransfers() const;

  // How SSH hosts are dialled: known hosts and, when set, the answer to the question asked on
  // first contact; without one the question waits in PendingHostKey for the user.
  ssh::DialOptions dialOptions;

 private:
  struct Handles;

  // A copy of a hook taken under `mu`, to be called after the lock is released.
  template <class Hook>
  Hook readHook(const Hook& hook) const {
    std::lock_guard lock(mu);
    return hook;
  }

  // `jumps` are the hosts in front of `host`, found as the start began, or why they cannot be.
  void connectRemote(std::uint64_t gen, std::stop_token stop,
                     std::shared_ptr<const model::Host> host,
                     util::Result<std::vector<std::shared_ptr<const model::Host>>> jumps);
  void startLocal(std::uint64_t gen, const std::string& dir, const std::string& shellType);
  // Opens a typed ssh command line through OnSSHIntercept; true when it did.
  bool interceptSSH(const std::string& line);
  // Starts recording into the host's log folder when it has one and no log is running, while
  // start `gen` is still the newest.
  void startHostLog(std::uint64_t gen, const model::Host& host);
  // Stores what a start built when it is still the newest start and the user did not cancel.
  bool adopt(std::uint64_t gen, Handles& built, const std::string& dir);
  // Puts a question to the user in `slot` and waits for the answer; cancelling the start, or a
  // start that is no longer the newest, answers with the question's refusal.
  template <class Ask>
  typename Ask::AnswerType putToUser(std::uint64_t gen, std::shared_ptr<Ask> TerminalSession::*slot,
                                     std::shared_ptr<Ask> ask, std::stop_token stop);
  // The host to dial, with what the user typed at an earlier login of this session in place of
  // what is stored.
  std::shared_ptr<const model::Host> withTypedSecrets(std::shared_ptr<const model::Host> host);
  // Keeps what the user typed at a login that worked, for reconnects and, when asked, the record.
  void learn(const ssh::LearnedSecrets& learned);
  // Ends a start that failed; a reconnect tries again later when `retryable`.
  void fail(std::uint64_t gen, const std::string& message, bool retryable = true);
  // Every forward stops until the next connection.
  void detachForwards();
  // Stops whatever runs or is being built and ends with the message.
  void stopAll(std::string_view message, bool clean);
  toolkit::terminal::Options viewOptions(std::uint64_t gen);
  void onLocalExit(std::uint64_t gen, int code);
  void onRemoteExit(std::uint64_t gen, std::optional<int> status);
  // Ends the running terminal of start `gen` with the message.
  void end(std::uint64_t gen, const std::string& message, bool clean);

  // Reconnecting by itself, under mu unless named otherwise: from the loss of the link, each
  // attempt when its wait is over (without mu), the next wait after a failed attempt, and the
  // end of trying.
  void beginReconnecting(std::uint64_t gen);
  void reconnectDue(std::uint64_t round);
  void scheduleReconnect(std::chrono::milliseconds wait);
  void afterFailedAttempt(bool retryable);
  void stopReconnecting();
  // Once the shell of the start adopted at `adoptedAt` shows its prompt, takes it back to where
  // the lost one was by typing the `cd`; a shell that stays silent is left alone. Without mu.
  void returnToDirWhenReady(std::uint64_t gen, std::string dir, SyncTime adoptedAt);
  // A directory worth returning to after a reconnect into `startDir`; none when unknown.
  std::optional<std::string> takeDirToReturnTo(const std::string& startDir);
  std::shared_ptr<SyncClock> reconnectClock();
  // Queues again, on the new connection, the copies the lost link cut off. Without mu.
  void resumeTransfers(const std::shared_ptr<transfer::Manager>& manager,
                       const std::vector<std::shared_ptr<transfer::Task>>& cutOff);

  // The shell's reports of where it is (OSC 7 and its like), from the terminal's reader thread.
  void noteReportedDir(std::uint64_t gen, const toolkit::terminal::ReportedDir& dir);
  // Where the shell is now: its last report, else what /proc tells; off the UI thread.
  std::optional<std::string> shellDir();
  // Moves the panel to the shell's directory when the shell moved since the panel last
  // followed it, so that a folder opened by hand stays until the next `cd`.
  void followShell();

  struct RefreshInputs;
  void refreshWorker(fileRefreshMode mode, std::vector<RefreshCallback> callbacks);
  RefreshInputs readRefreshInputs() const;
  RefreshOutcome runRefresh(fileRefreshMode mode, const RefreshInputs& in);
  RefreshOutcome applyListing(fileRefreshMode mode, const RefreshInputs& in,
                              util::Result<std::vector<sftp::FileEntry>> rows,
                              std::chrono::steady_clock::duration took,
                              std::optional<DirTimeReading> dirTime);
  util::Result<util::TimePoint> statDirModTime(const RefreshInputs& in) const;
  util::Result<std::vector<sftp::FileEntry>> listDirEntries(const RefreshInputs& in) const;
  util::Result<CreatedEntry> createEntry(const std::string& dir, const std::string& name,
                                         bool directory);
  // The directory of a new entry, the cleaned name and the client, or why there is none.
  util::Result<CreatedEntry> newEntryTarget(const std::string& dir, const std::string& name,
                                            bool directory) const;
  void resetDirState(const std::string& dir);
  void learnDownloadsLabel();
  void askToDeletePermanently(const sftp::FileEntry& row);
  struct PlannedUpload;
  static PlannedUpload planUpload(sftp::Client& client, const std::string& path,
                                  const std::string& targetDir);
  void queueUploads(std::vector<PlannedUpload> plan, size_t from, bool replaceAll);
  void askToReplace(std::vector<PlannedUpload> plan, size_t at);
  void onTransferFinished(const std::shared_ptr<transfer::Task>& task);

  // Following the shell, under mu: its last report, the host its first report named (a report
  // naming another comes from a shell on another machine), and the directory last followed.
  std::optional<std::string> shellReportedDir;
  std::optional<std::string> shellReportHost;
  std::string lastShellDir;
  // The server's process of the shell once found, and the connection it was found over; only
  // the refresh thread uses them.
  const sftp::Client* remoteShellClient = nullptr;
  long remoteShellPid = 0;

  // The refresh machinery's own fields, under mu.
  std::uint64_t fileRefreshGen = 0;
  bool fileRefreshInFlight = false;
  bool fileRefreshPending = false;
  fileRefreshMode fileRefreshPendingMode = fileRefreshProbe;
  std::vector<RefreshCallback> fileRefreshPendingCbs;
  util::TimePoint lastDirModTime{};
  bool hasDirModTime = false;
  bool dirModTimeSettled = false;  // see DirTimeReading::settled
  std::chrono::steady_clock::duration lastListDuration{};
  std::chrono::steady_clock::time_point lastRefreshAt{};

  // Reconnecting, under mu: the clock its waits run on, made on first need; the pending wait;
  // the number that tells a current wait from a stale one; when the link was lost; and where
  // the lost shell was.
  std::shared_ptr<SyncClock> reconnectTimers;
  SyncClock::TimerId reconnectTimer = 0;
  std::uint64_t reconnectRound = 0;
  SyncTime lostAt{};
  std::optional<std::string> dirBeforeLoss;
  std::vector<std::shared_ptr<transfer::Task>> transfersCutOff;
  // When the terminal last had output, in steady-clock nanoseconds; any thread.
  std::atomic<std::int64_t> lastOutputNs = 0;

  std::shared_ptr<const model::Host> startedHost;  // under mu: see CurrentHost
  ssh::LearnedSecrets typedSecrets;                // under mu: see withTypedSecrets
  std::uint64_t startGen = 0;                      // under mu: the newest start's number
  std::stop_source startStop{std::nostopstate};    // under mu: cancels the newest start
};

std::shared_ptr<TerminalSession> NewTerminalSession(std::shared_ptr<const model::Host> host);

}  // namespace corvane::session
