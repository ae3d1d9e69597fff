/*
 * Runs a terminal tab's life cycle: starts a local shell or an SSH connection in the background,
 * installs the result and tears it down on exit, disconnect or destruction. Start draws a number
 * from startGen and sends a job to startLocal or connectRemote, which build into local Handles and
 * finish in adopt, publishing the parts, or in fail, recording the error. Exits, failures and
 * questions carrying an older number are dropped. The mutex mu is not recursive, so methods swap
 * state under it, then close and notify after releasing it. An SSH shell that ends without an exit
 * status may lead on to automatic reconnecting.
 */
#include "session/terminal_session.h"

#include <cstdlib>
#include <filesystem>
#include <utility>

#include "assets/fonts.h"
#include "core/model/ssh_command.h"
#include "core/util/log.h"
#include "core/util/uuid.h"
#include "platform/background.h"
#include "platform/dirs.h"
#include "platform/pty.h"
#include "session/agent_forward.h"
#include "session/jump_route.h"
#include "session/pipe_shell.h"
#include "session/shell_choice.h"
#include "session/ssh_stream.h"

namespace corvane::session {
namespace {

// The remote channel is requested with this size and the view is created with it, so both sides
// agree on the width and height from the first output.
constexpr int kInitialCols = 100;
constexpr int kInitialRows = 30;
constexpr int kTransferWorkers = 3;
constexpr std::string_view kDisconnected = "连接已主动断开";
constexpr std::string_view kConnectionLost = "连接已断开";
// How long after its shell's end a connection has to tell whether it was lost.
constexpr auto kLossSettlesWithin = std::chrono::seconds(2);
// How long a closed session's link stays open for cancelled copies to clean up after themselves.
constexpr auto kCopiesCleanUpWithin = std::chrono::seconds(10);

// For "  a b\n", start is 2 and the last kept character is at 4, so the length is 4 - 2 + 1 = 3
// and the result is "a b". Text of nothing but blanks must return early, because substr throws
// when it starts at npos.
std::string trimmed(std::string text) {
  size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) {
    return {};
  }
  return text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1);
}

// The local pty is unavailable or the environment asks for the pipe shell instead.
bool pipeShellNeeded() {
  // Exactly "1" forces the pipe shell; "0", "true" or an empty value leave the choice to the pty
  // check. The null test comes first because a string_view must not be built from a null pointer.
  const char* forced = std::getenv("CORVANE_PIPE_SHELL");
  return (forced != nullptr && std::string_view(forced) == "1") || !platform::PtyAvailable();
}

// The error_code overload keeps is_directory from throwing on a missing or unreadable path; it
// then yields false and the shell starts at home.
std::string chooseStartDir(const std::function<std::string()>& wanted, const std::string& home) {
  const std::string dir = wanted ? wanted() : std::string();
  std::error_code error;
  return !dir.empty() && std::filesystem::is_directory(dir, error) ? dir : home;
}

}  // namespace

// What one start builds; closed in the order that lets each part end cleanly.
struct TerminalSession::Handles {
  // Start, stopAll and the destructor fill this struct by position, so the order of the fields is
  // part of the contract: manager, sftp, term, conn, client.
  std::shared_ptr<transfer::Manager> manager;
  std::shared_ptr<sftp::Client> sftp;
  std::shared_ptr<toolkit::terminal::View> term;
  std::shared_ptr<ssh::TerminalConn> conn;
  std::shared_ptr<ssh::Client> client;

  void Close() {
    // When CancelAll reports true, only the terminal closes now; the file client and the
    // connection must survive until the copies are idle or the time limit has passed.
    if (manager && manager->CancelAll()) {
      // The cancelled copies take their temporary files away over the link, so it stays open
      // for them a while; the caller does not wait.
      closeTerminal();
      // The job takes its own copy of the shared pointers, so the parts stay alive after the
      // caller's Handles is gone.
      platform::RunInBackground("transfers-end", [rest = *this] {
        (void)rest.manager->WaitUntilIdle(kCopiesCleanUpWithin);
        rest.closeTransfers();
        rest.closeConnection();
      });
      return;
    }
    // The users of the link go before the link: transfers and the file client first, then the view
    // with its channel, and last the client they all run over.
    closeTransfers();
    closeTerminal();
    closeConnection();
  }

  void closeTransfers() const {
    if (manager) {
      manager->Close();
    }
    if (sftp) {
      (void)sftp->Close();
    }
  }
  // The view goes before the channel, since its stream reads and writes through that channel.
  void closeTerminal() const {
    if (term) {
      term->Close();
    }
    if (conn) {
      (void)conn->Close();
    }
  }
  void closeConnection() const {
    if (client) {
      (void)client->Close();
    }
  }
};

// The host must not be null. The parameter has been moved from by the time Title is set, so Title
// reads the member Host, which is declared earlier and therefore initialised first.
TerminalSession::TerminalSession(std::shared_ptr<const model::Host> host)
    : ID(util::NewUUID()),
      Host(std::move(host)),
      StartTime(std::chrono::system_clock::now()),
      Title(Host->Name),
      dialOptions(ssh::DefaultDialOptions(nullptr)) {}

std::shared_ptr<TerminalSession> NewTerminalSession(std::shared_ptr<const model::Host> host) {
  return std::make_shared<TerminalSession>(std::move(host));
}

// No start is running here: each one holds the session until it has finished.
TerminalSession::~TerminalSession() {
  {
    // The lock covers only this block: detachForwards takes mu itself and would deadlock if it
    // were still held.
    std::lock_guard lock(mu);
    ++startGen;  // the view closed below reports its end to nobody
    stopReconnecting();
  }
  detachForwards();
  Handles{TransferMgr, SFTPClient, Term, TermConn, Client}.Close();
}

// Before the first start there is no startedHost, so the record given at creation is returned.
std::shared_ptr<const model::Host> TerminalSession::CurrentHost() const {
  std::lock_guard lock(mu);
  return startedHost != nullptr ? startedHost : Host;
}

void TerminalSession::Start() {
  Handles stale;
  std::uint64_t gen = 0;
  std::stop_token stop;
  // The hook is called before mu is taken, so it may use the session's locking getters without
  // deadlocking.
  std::shared_ptr<const model::Host> saved = savedHost ? savedHost() : nullptr;
  std::shared_ptr<const model::Host> host;
  {
    std::lock_guard lock(mu);
    // Checked in the same locked section that sets Connecting, so of two simultaneous calls just
    // one goes on to build a connection.
    if (Connecting || Connected) {
      return;
    }
    // A host no longer saved, or saved as another kind, connects as it did last time.
    if (saved != nullptr && model::IsLocal(*saved) == model::IsLocal(*Host)) {
      startedHost = std::move(saved);
    }
    host = startedHost != nullptr ? startedHost : Host;
    Connecting = true;
    ErrorMsg.clear();
    ProgramTitle.clear();
    EndedCleanly = false;
    shellReportedDir.reset();  // a new shell, perhaps one that reports nothing
    shellReportHost.reset();
    // From here callbacks of earlier runs are stale. If the last run was 4, this one is 5, and a
    // late exit still carrying 4 fails the comparison in end and changes nothing.
    gen = ++startGen;
    startStop = std::stop_source();
    stop = startStop.get_token();
    // What an ended connection left behind; a reconnect builds everything anew. The terminal
    // stays on show until the new one replaces it.
    stale = {std::exchange(TransferMgr, nullptr), std::exchange(SFTPClient, nullptr), Term,
             std::exchange(TermConn, nullptr), std::exchange(Client, nullptr)};
    // Made once and kept, so a reconnect attaches the same forwards again. The callback copies
    // OnUpdate rather than capturing the session, so it does not depend on the session's lifetime.
    if (!Forwards && !model::IsLocal(*Host)) {
      Forwards = PortForwards::New([update = OnUpdate] {
        if (update) {
          update();
        }
      });
    }
  }
  // The forwards let go of the old connection before it is closed beneath them.
  detachForwards();
  stale.Close();
  notifyUpdate();
  (void)assets::fonts::Register();

  if (model::IsLocal(*Host)) {
    auto home = platform::HomeDir();
    std::string dir = home && !home->empty() ? *home : "/";
    {
      std::lock_guard lock(mu);
      CurrentDir = dir;
      PathInput = dir;
      lastShellDir = dir;  // where the shell starts: the panel follows its first move
    }
    platform::RunInBackground(
        "start",
        [self = shared_from_this(), gen, home = dir, wanted = std::exchange(startDir, {}),
         shell = host->ShellType] { self->startLocal(gen, chooseStartDir(wanted, home), shell); });
  } else {
    // Here rather than on the start's thread: the hosts the lookup reads belong to the caller.
    auto jumps = JumpChain(*host, hostByID);
    // The captured self keeps the session alive for the whole start, which is what makes the plain
    // this in connectRemote's question callbacks valid while dialling. The lambda is mutable so
    // that jumps can be moved out.
    platform::RunInBackground(
        "start", [self = shared_from_this(), gen, stop, host, jumps = std::move(jumps)]() mutable {
          self->connectRemote(gen, stop, host, std::move(jumps));
        });
  }
}

void TerminalSession::Disconnect() {
  stopAll(kDisconnected, true);
  StopLog();
}

namespace {

// A log writes what is left as it closes, which may wait on the disk: never on the caller.
void closeInBackground(std::shared_ptr<SessionLog> log) {
  if (log) {
    platform::RunInBackground("log-close", [log = std::move(log)]() mutable { log.reset(); });
  }
}

}  // namespace

// The text before the cursor is handed to the new log, so a log begun in the middle of a line
// knows what that line already holds. The view is copied under mu but asked outside it.
void TerminalSession::StartLog(std::string path, LogFormat format) {
  std::shared_ptr<toolkit::terminal::View> term;
  {
    std::lock_guard lock(mu);
    term = Term;
  }
  auto log = std::make_shared<SessionLog>(
      std::move(path), format, term ? term->TextBeforeCursor() : std::pair<std::string, int>{});
  std::shared_ptr<SessionLog> ended;
  {
    std::lock_guard lock(mu);
    // The swap is a single step under mu: each chunk of output finds either the old log or the new
    // one through CurrentLog, with no gap between them.
    ended = std::exchange(Log, std::move(log));
  }
  closeInBackground(std::move(ended));
  notifyUpdate();
}

void TerminalSession::StopLog() {
  std::shared_ptr<SessionLog> ended;
  {
    std::lock_guard lock(mu);
    ended = std::exchange(Log, nullptr);
  }
  if (ended) {
    closeInBackground(std::move(ended));
    notifyUpdate();
  }
}

// The returned pointer shares ownership, so output being appended keeps its log alive even if
// StopLog swaps it out meanwhile.
std::shared_ptr<SessionLog> TerminalSession::CurrentLog() const {
  std::lock_guard lock(mu);
  return Log;
}

std::shared_ptr<PortForwards> TerminalSession::CurrentForwards() const {
  std::lock_guard lock(mu);
  return Forwards;
}

// Must be called without mu, which CurrentForwards takes.
void TerminalSession::detachForwards() {
  if (auto forwards = CurrentForwards()) {
    forwards->Detach();
  }
}

// Everything is taken out of the fields under one lock and then ended outside it, because closing
// and answering can set off callbacks that need mu themselves.
void TerminalSession::stopAll(std::string_view message, bool clean) {
  Handles taken;
  std::stop_source start{std::nostopstate};
  std::shared_ptr<HostKeyAsk> question;
  std::shared_ptr<LoginAsk> login;
  {
    std::lock_guard lock(mu);
    // Nothing running or being built reports anything more, not even its terminal's end.
    ++startGen;
    Connecting = false;
    Connected = false;
    ErrorMsg = message;
    EndedCleanly = clean;
    stopReconnecting();
    dirBeforeLoss.reset();
    transfersCutOff.clear();
    // The closed terminal stays on show with what it held.
    taken = {std::exchange(TransferMgr, nullptr), std::exchange(SFTPClient, nullptr), Term,
             std::exchange(TermConn, nullptr), std::exchange(Client, nullptr)};
    // The source left behind has no stop state, so a second stopAll calls request_stop on it
    // without effect.
    start = std::exchange(startStop, std::stop_source(std::nostopstate));
    question = std::exchange(PendingHostKey, nullptr);
    login = std::exchange(PendingLogin, nullptr);
  }
  // A start may be blocked in putToUser on this question; refusing it lets that thread go on and
  // find that it has been overtaken.
  if (question) {
    question->Answer(false);
  }
  if (login) {
    login->Answer(std::nullopt);
  }
  // Only shuts sockets down and wakes waits: the start's thread does the rest.
  start.request_stop();
  detachForwards();
  taken.Close();
  notifyDirChanged("");
  notifyUpdate();
}

// Runs on the start's background thread. Each failure after the dial closes what was built before
// calling fail, and success hands everything to adopt, which decides whether this start is still
// wanted.
void TerminalSession::connectRemote(
    std::uint64_t gen, std::stop_token stop, std::shared_ptr<const model::Host> host,
    util::Result<std::vector<std::shared_ptr<const model::Host>>> jumps) {
  ssh::DialOptions dial = dialOptions;
  // An answer already set in dialOptions wins; the user is asked through the session only where
  // none was supplied.
  if (!dial.confirmHostKey) {
    dial.confirmHostKey = [this, gen, stop](const ssh::HostKeyQuestion& question) {
      return putToUser(gen, &TerminalSession::PendingHostKey,
                       std::make_shared<HostKeyAsk>(question), stop);
    };
  }
  if (!dial.askLogin) {
    dial.askLogin = [this, gen, stop](const ssh::LoginQuestion& question) {
      return putToUser(gen, &TerminalSession::PendingLogin, std::make_shared<LoginAsk>(question),
                       stop);
    };
  }
  if (!jumps) {
    fail(gen, "SSH 连接失败: " + jumps.error().Message(), false);
    return;
  }
  auto dialled = DialThrough(*jumps, withTypedSecrets(std::move(host)), dial, stop);
  if (!dialled) {
    const util::Error& why = dialled.error();
    // A rejected login or a refused host key is marked as not retryable, since repeating the
    // attempt would only meet the same refusal. Other dial errors may clear up by themselves.
    fail(
        gen, "SSH 连接失败: " + why.Message(),
        !why.Is(util::ErrorKind::AuthenticationFailed) && !why.Is(util::ErrorKind::HostKeyRefused));
    return;
  }
  // Reached only after the dial succeeded, so secrets from a failed login are not kept.
  learn((*dialled)->Learned());
  Handles built;
  built.client = std::move(*dialled);
  // Agent forwarding is optional: when it fails, a warning is logged and the terminal still opens.
  if (built.client->Host().ForwardAgent && !dial.agentSocket.empty()) {
    if (auto served =
            ForwardAgent(*built.client->SshClient(), dial.agentSocket, dial.handshakeTimeout);
        !served) {
      util::log::Warning("cannot forward the agent: " + served.error().Message());
    }
  }
  // From here every step waits on the connection's I/O thread, which a stop ends at once.
  std::stop_callback abort(stop, [connection = built.client->SshClient()] { connection->Abort(); });
  auto opened = built.client->OpenTerminal(kInitialCols, kInitialRows);
  if (!opened) {
    built.Close();
    fail(gen, "申请 PTY 终端通道失败: " + opened.error().Message());
    return;
  }
  built.conn = std::move(*opened);
  // Before the terminal exists, so that the log holds the new shell's first words.
  startHostLog(gen, built.client->Host());
  built.conn->SetActivityCallbacks([this] { notifyTerminalEnter(); },
                                   [this] { notifyTerminalOutput(); });
  toolkit::terminal::Options options = viewOptions(gen);
  // The weak pointer keeps the view's callback from holding the channel open. If the channel is
  // already gone, there is no exit status and the end counts as a possible loss.
  options.onExit = [this, gen, conn = std::weak_ptr(built.conn)](int) {
    auto shell = conn.lock();
    onRemoteExit(gen, shell ? shell->ExitStatus() : std::nullopt);
  };
  options.connection = std::make_shared<SshStream>(built.conn);
  auto view = toolkit::terminal::View::New(std::move(options));
  if (!view) {
    built.Close();
    fail(gen, "初始化终端引擎失败: " + view.error());
    return;
  }
  built.term = std::move(*view);
  std::string dir = "/";
  // A server without SFTP still gets a working terminal: sftp and manager stay null and the
  // directory remains "/".
  if (auto files = sftp::Client::NewClient(built.client->SshClient())) {
    built.sftp = std::move(*files);
    built.manager = std::make_shared<transfer::Manager>(built.sftp, kTransferWorkers);
    auto wd = built.sftp->GetWorkingDirectory();
    if (wd && !wd->empty()) {
      dir = *wd;
    }
    // The session owns the manager, so a strong pointer here would form a cycle and neither would
    // be freed.
    built.manager->SetOnTaskFinished(
        [weak = weak_from_this()](const std::shared_ptr<transfer::Task>& task) {
          if (auto self = weak.lock()) {
            self->onTransferFinished(task);
          }
        });
  }
  learnDownloadsLabel();
  adopt(gen, built, dir);
}

void TerminalSession::startLocal(std::uint64_t gen, const std::string& dir,
                                 const std::string& shellType) {
  toolkit::terminal::Options options = viewOptions(gen);
  options.onExit = [this, gen](int code) { onLocalExit(gen, code); };
  options.workingDir = dir;
  std::shared_ptr<pipeConn> pipe;
  if (pipeShellNeeded()) {
    auto started = startFallbackPipeTerminal(
        dir, shellType, [this](const std::string& line) { return interceptSSH(line); });
    if (!started) {
      fail(gen, "启动本地终端失败: " + started.error().Message());
      return;
    }
    pipe = std::move(*started);
    options.connection = pipe;
  } else {
    options.command = ResolveShell(shellType);
  }
  // A local shell has no SSH channel to report activity, so a plain Enter is noticed at the
  // keyboard; Enter with a modifier does not count.
  options.onKey = [this](unsigned mods, int key) {
    if (key == static_cast<int>(toolkit::terminal::Key::Enter) && mods == 0) {
      notifyTerminalEnter();
    }
    return false;
  };
  auto view = toolkit::terminal::View::New(std::move(options));
  if (!view) {
    if (pipe) {
      pipe->Close();
    }
    fail(gen, "启动终端引擎失败: " + view.error());
    return;
  }
  Handles built;
  built.term = std::move(*view);
  adopt(gen, built, dir);
}

bool TerminalSession::interceptSSH(const std::string& line) {
  if (!OnSSHIntercept) {
    return false;
  }
  auto host = model::ParseSSHCommand(line);
  if (!host) {
    return false;
  }
  OnSSHIntercept(*host);
  return true;
}

// On success built is emptied, so a view still in it afterwards means that the start was refused
// and its parts must be closed here. Callers therefore always pass a built with a view.
bool TerminalSession::adopt(std::uint64_t gen, Handles& built, const std::string& dir) {
  std::shared_ptr<toolkit::terminal::View> replaced;  // dropped outside the lock
  std::optional<std::string> returnTo;
  std::vector<std::shared_ptr<transfer::Task>> cutOff;
  std::shared_ptr<transfer::Manager> resumeWith;
  std::shared_ptr<ssh::Client> forwardOver;
  std::shared_ptr<PortForwards> forwards;
  {
    std::lock_guard lock(mu);
    if (Connecting && gen == startGen) {
      forwardOver = built.client;
      forwards = Forwards;
      Client = built.client;
      TermConn = built.conn;
      replaced = std::exchange(Term, built.term);
      SFTPClient = built.sftp;
      TransferMgr = built.manager;
      CurrentDir = dir;
      PathInput = dir;
      lastShellDir = dir;  // where the shell starts: the panel follows its first move
      hasDirModTime = false;
      lastListDuration = {};
      Connecting = false;
      Connected = true;
      pendingFocus = true;
      ReconnectAttempt = 0;
      returnTo = takeDirToReturnTo(dir);
      cutOff = std::exchange(transfersCutOff, {});
      resumeWith = TransferMgr;
      built = {};
    }
  }
  if (built.term) {
    built.Close();  // abandoned by Disconnect or overtaken by a newer start
    return false;
  }
  // Attached outside mu, with the saved list set first so that it is in place when the connection
  // arrives.
  if (forwards && forwardOver) {
    forwards->SetSaved(forwardOver->Host().Forwards);
    forwards->Attach(forwardOver->SshClient());
  }
  notifyUpdate();
  RefreshFiles();
  notifyDirChanged(dir);
  if (returnTo) {
    returnToDirWhenReady(gen, *returnTo, SyncTime::clock::now());
  }
  if (!cutOff.empty() && resumeWith != nullptr) {
    resumeTransfers(resumeWith, cutOff);
  }
  return true;
}

template <class Ask>
typename Ask::AnswerType TerminalSession::putToUser(std::uint64_t gen,
                                                    std::shared_ptr<Ask> TerminalSession::*slot,
                                                    std::shared_ptr<Ask> ask,
                                                    std::stop_token stop) {
  {
    std::lock_guard lock(mu);
    // A late question is not shown. Waiting with a token that is already stopped yields the
    // refusal that matches the type of question.
    if (!Connecting || gen != startGen) {
      std::stop_source cancelled;
      cancelled.request_stop();
      return ask->Wait(cancelled.get_token());
    }
    this->*slot = ask;
  }
  notifyUpdate();
  auto answer = ask->Wait(stop);
  {
    std::lock_guard lock(mu);
    // stopAll may have emptied the slot, or a newer start may have put its own question there, so
    // only this question is removed.
    if (this->*slot == ask) {
      this->*slot = nullptr;
    }
  }
  notifyUpdate();
  return answer;
}

// The record is shared and const, so typed secrets go into a private copy for this dial. With only
// a password typed, the copy keeps the stored pass phrase; with nothing typed, the original is
// returned.
std::shared_ptr<const model::Host> TerminalSession::withTypedSecrets(
    std::shared_ptr<const model::Host> host) {
  ssh::LearnedSecrets typed;
  {
    std::lock_guard lock(mu);
    typed = typedSecrets;
  }
  if (!typed.password && !typed.passphrase) {
    return host;
  }
  auto copy = std::make_shared<model::Host>(*host);
  if (typed.password) {
    copy->Password = typed.password->value;
  }
  if (typed.passphrase) {
    copy->Passphrase = typed.passphrase->value;
  }
  return copy;
}

void TerminalSession::learn(const ssh::LearnedSecrets& learned) {
  const bool remember = (learned.password && learned.password->remember) ||
                        (learned.passphrase && learned.passphrase->remember);
  std::lock_guard lock(mu);
  // Each secret is replaced only when this login used one, so a reconnect that learned just a pass
  // phrase keeps the password typed earlier.
  if (learned.password) {
    typedSecrets.password = learned.password;
  }
  if (learned.passphrase) {
    typedSecrets.passphrase = learned.passphrase;
  }
  if (remember) {
    SecretsToRemember = learned;
  }
}

void TerminalSession::fail(std::uint64_t gen, const std::string& message, bool retryable) {
  {
    std::lock_guard lock(mu);
    // After a Disconnect the failure of the cancelled start arrives here too; without this check
    // it would overwrite the disconnect message and could schedule a retry.
    if (!Connecting || gen != startGen) {
      return;
    }
    Connecting = false;
    ErrorMsg = message;
    afterFailedAttempt(retryable);
  }
  notifyUpdate();
}

toolkit::terminal::Options TerminalSession::viewOptions(std::uint64_t gen) {
  toolkit::terminal::Options options;
  // The new run's output follows what the ended one left.
  std::shared_ptr<toolkit::terminal::View> earlier;
  {
    std::lock_guard lock(mu);
    earlier = Term;
  }
  if (earlier) {
    options.preface = earlier->Transcript();
    if (!isLocal()) {
      options.preface += "\n" + ReconnectedDivider(std::chrono::system_clock::now());
    }
  }
  // The log is looked up for each chunk, so starting or stopping a log takes effect in the middle
  // of a run.
  options.onOutput = [this](std::string_view output, int cols) {
    if (auto log = CurrentLog()) {
      log->Append(output, cols);
    }
  };
  options.theme = toolkit::terminal::ColorTheme::Dark();
  options.cols = kInitialCols;
  options.rows = kInitialRows;
  options.historyLines = HistoryLines;
  options.onDirReported = [this, gen](const toolkit::terminal::ReportedDir& dir) {
    noteReportedDir(gen, dir);
  };
  options.onTitle = [this, gen](const std::string& title) {
    if (title.empty()) {
      return;
    }
    {
      std::lock_guard lock(mu);
      if (gen != startGen) {
        return;
      }
      ProgramTitle = title;
    }
    notifyUpdate();
  };
  return options;
}

// With no exit status the server never said how the shell ended: the connection was lost, or
// the shell was killed.
void TerminalSession::onRemoteExit(std::uint64_t gen, std::optional<int> status) {
  if (!status) {
    std::shared_ptr<ssh::Client> client;
    {
      std::lock_guard lock(mu);
      // A null client means the run was already replaced or stopped, and then no reconnect is
      // considered below.
      client = gen == startGen ? Client : nullptr;
    }
    end(gen, std::string(kConnectionLost), false);
    // A session whose last owner let go as the link dropped is being destroyed: nothing to
    // reconnect.
    auto self = weak_from_this().lock();
    if (client && self) {
      // Off this thread: the terminal's close waits for it.
      platform::RunInBackground("loss", [self = std::move(self), client, gen] {
        if (client->SshClient()->EndsLost(kLossSettlesWithin)) {
          self->beginReconnecting(gen);
        }
      });
    }
    return;
  }
  end(gen, "远程连接已关闭 (退出码: " + std::to_string(*status) + ")", *status == 0);
}

// Code -1 is treated as a shell that failed to start: whatever the screen shows, trimmed, becomes
// the reason. With a blank screen the ordinary exit message stays. Only code 0 counts as clean.
void TerminalSession::onLocalExit(std::uint64_t gen, int code) {
  std::string message = "本地终端已退出 (退出码: " + std::to_string(code) + ")";
  if (code == -1) {
    std::shared_ptr<toolkit::terminal::View> term;
    {
      std::lock_guard lock(mu);
      term = Term;
    }
    std::string reason = term ? trimmed(term->ScreenText()) : std::string();
    if (!reason.empty()) {
      message = "启动终端失败: " + reason;
    }
  }
  end(gen, message, code == 0);
}

// Changes the state but leaves the client, channel and view in their fields; the next Start,
// stopAll or the destructor closes them. startGen also stays the same, so beginReconnecting can
// still be given this run's number.
void TerminalSession::end(std::uint64_t gen, const std::string& message, bool clean) {
  {
    std::lock_guard lock(mu);
    if (gen != startGen) {
      return;  // the view of a start that was abandoned, replaced or disconnected
    }
    Connecting = false;
    Connected = false;
    ErrorMsg = message;
    EndedCleanly = clean;
  }
  detachForwards();
  notifyDirChanged("");
  notifyUpdate();
}

bool TerminalSession::isConnected() const {
  std::lock_guard lock(mu);
  return Connected;
}

bool TerminalSession::hasEnded() const {
  std::lock_guard lock(mu);
  // The message tells an ended session from a new one, which is also neither connecting nor
  // connected but has an empty ErrorMsg.
  return !Connecting && !Connected && !ErrorMsg.empty();
}

std::string TerminalSession::currentDir() const {
  std::lock_guard lock(mu);
  return CurrentDir;
}

bool TerminalSession::consumePendingFocus() {
  std::lock_guard lock(mu);
  // Reading clears the flag, so each adopted start gives the focus once.
  return std::exchange(pendingFocus, false);
}

void TerminalSession::notifyDirChanged(const std::string& path) {
  // The hook runs on a copy with mu released, so it may call locking methods such as currentDir.
  if (auto hook = readHook(onDirChanged)) {
    hook(*this, path);
  }
}

void TerminalSession::notifyTerminalEnter() {
  if (auto hook = readHook(onTerminalEnter)) {
    hook(*this);
  }
}

void TerminalSession::notifyTerminalOutput() {
  // Stored before the hook runs and without mu, since the field is atomic and output can arrive
  // while another thread holds the lock.
  lastOutputNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                     std::chrono::steady_clock::now().time_since_epoch())
                     .count();
  if (auto hook = readHook(onTerminalOutput)) {
    hook(*this);
  }
}

void TerminalSession::notifyUpdate() {
  // Called directly, without a copy under mu, which relies on the hook being set before Start and
  // left unchanged.
  if (OnUpdate) {
    OnUpdate();
  }
}

}  // namespace corvane::session
