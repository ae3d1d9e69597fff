#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

#include "core/model/host.h"
#include "core/sftp/client.h"
#include "core/ssh/client.h"
#include "core/transfer/manager.h"
#include "session/host_key_ask.h"
#include "toolkit/terminal/view.h"

namespace corvane::session {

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

  // Begins connecting or starting in the background; nothing while starting or running.
  void Start();
  // Stops everything and ends with "连接已主动断开". Returns at once even while a start is
  // under way: the start is cancelled, finishes on its own thread and keeps nothing it built.
  void Disconnect();
  void Close() { Disconnect(); }

  bool isConnected() const;
  std::string currentDir() const;
  bool consumePendingFocus();
  void notifyDirChanged(const std::string& path);
  void notifyTerminalEnter();
  void notifyTerminalOutput();

  const std::string ID;
  const std::shared_ptr<const model::Host> Host;
  const std::chrono::system_clock::time_point StartTime;

  mutable std::mutex mu;
  std::string Title;
  std::shared_ptr<toolkit::terminal::View> Term;
  std::shared_ptr<ssh::Client> Client;
  std::shared_ptr<ssh::TerminalConn> TermConn;
  std::shared_ptr<sftp::Client> SFTPClient;
  std::shared_ptr<transfer::Manager> TransferMgr;
  std::string CurrentDir = "/";
  std::string PathInput = "/";
  bool ShowTransfer = false;
  bool Connecting = false;
  bool Connected = false;
  std::string ErrorMsg;
  bool pendingFocus = true;
  // The host key question the start waits on, for the view to put to the user; none when the
  // start asks nothing.
  std::shared_ptr<HostKeyAsk> PendingHostKey;

  int ColorIndex = 0;
  std::function<void()> OnUpdate;
  std::function<void(const model::Host&)> OnSSHIntercept;
  std::function<void(TerminalSession&, const std::string&)> onDirChanged;
  std::function<void(TerminalSession&)> onTerminalEnter;
  std::function<void(TerminalSession&)> onTerminalOutput;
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

  void notifyUpdate();
  void connectRemote(std::uint64_t gen, std::stop_token stop);
  void startLocal(std::uint64_t gen, const std::string& dir);
  // Stores what a start built when it is still the newest start and the user did not cancel.
  bool adopt(std::uint64_t gen, Handles& built, const std::string& dir);
  // Puts a first-contact question to the user and waits for the answer; cancelling the start
  // answers no.
  bool askHostKey(std::uint64_t gen, const ssh::HostKeyQuestion& question, std::stop_token stop);
  void fail(std::uint64_t gen, const std::string& message);
  toolkit::terminal::Options viewOptions(std::uint64_t gen, bool remote);
  void onExit(std::uint64_t gen, bool remote, int code);

  std::uint64_t startGen = 0;                    // under mu: the newest start's number
  std::stop_source startStop{std::nostopstate};  // under mu: cancels the newest start
};

std::shared_ptr<TerminalSession> NewTerminalSession(std::shared_ptr<const model::Host> host);

}  // namespace corvane::session
