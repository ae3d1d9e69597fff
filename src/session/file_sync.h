#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "session/file_panel.h"
#include "session/sync_clock.h"
#include "session/terminal_session.h"

namespace corvane::session {

// The timing of automatic file panel refreshes. The member values are the ones the main view
// uses. The controller replaces a zero or negative LocalDebounce, EnterDebounce, OutputQuiet,
// OutputMaxWait, SlowDirMultiplier or MaxProbeInterval, and an empty RemoteProbeIntervals, by
// these values; the other fields are used as given, zero or less switching their feature off.
struct fileSyncConfig {
  // Quiet time after the last file-system event before a local refresh.
  SyncDuration LocalDebounce = std::chrono::milliseconds(200);
  // Delay after Enter before the command refresh when no output follows.
  SyncDuration EnterDebounce = std::chrono::milliseconds(450);
  // Quiet time after output before the command refresh.
  SyncDuration OutputQuiet = std::chrono::milliseconds(500);
  // After Enter, output postpones the command refresh no further than this.
  SyncDuration OutputMaxWait = std::chrono::milliseconds(1500);
  // Output notifications closer together than this are ignored.
  SyncDuration OutputThrottle = std::chrono::milliseconds(100);
  // No activation refresh when the panel was refreshed less than this ago.
  SyncDuration FocusCooldown = std::chrono::milliseconds(800);
  // Probe delay by the number of unchanged rounds in a row, the last entry repeating.
  std::vector<SyncDuration> RemoteProbeIntervals{std::chrono::seconds(2), std::chrono::seconds(3),
                                                 std::chrono::seconds(5), std::chrono::seconds(10)};
  // Every this many probe rounds a full listing is made.
  int RemoteFullFallbackEvery = 5;
  // Probing pauses after this long without activity.
  SyncDuration IdleSleepTimeout = std::chrono::seconds(60);
  // A listing at least this slow marks the directory slow.
  SyncDuration SlowDirThreshold = std::chrono::milliseconds(500);
  // A slow directory waits at least this many listing times between probes...
  int SlowDirMultiplier = 8;
  // ...but no longer than this.
  SyncDuration MaxProbeInterval = std::chrono::seconds(30);
};

// What the controller follows: the main view's state as far as the file panel is concerned.
struct fileSyncTarget {
  bool Enabled = false;                      // the automatic refresh setting
  bool WindowFocused = false;                // the window has the input focus
  bool PanelVisible = false;                 // the sidebar shows the file tab
  std::shared_ptr<TerminalSession> Session;  // the active session, if any
  std::string Dir;                           // that session's CurrentDir
  bool IsLocal = false;                      // the host's authentication kind is "local"
  bool Connected = false;                    // the session's connected flag

  // Worth following: everything on screen, a connected session and a directory.
  bool active() const {
    return Enabled && WindowFocused && PanelVisible && Session && Connected && !Dir.empty();
  }
  bool operator==(const fileSyncTarget&) const = default;
};

// How the controller asks a session's panel to refresh: it forwards to triggerRefresh and, for
// no session, calls the callback at once with "unchanged" and no error.
using fileSyncRefreshFn = std::function<void(const std::shared_ptr<TerminalSession>& session,
                                             fileRefreshMode mode, RefreshCallback done)>;

// Keeps the file panel of the session on screen current without the user pressing refresh:
// a quiet refresh once a typed command's output has gone quiet, on activation, on file-system
// changes for a local session and by growing-interval polling for a remote one. It never moves
// the panel to another directory.
//
// How the main view drives it (one controller per view, held by shared pointer):
// - Build the target at the end of every frame, after a session tab is opened or tabs are
//   closed, and after the automatic-refresh setting changes, and pass it to SyncState. For the
//   session the file panel shows: Dir is its CurrentDir read under its lock, IsLocal comes from
//   its host, Connected from isConnected(); without a session only the three flags are set.
//   Calling it every frame costs nothing when the target is unchanged.
// - On window focus and blur, rebuild the target from the last frame's snapshot with the new
//   WindowFocused and call SyncState; this may happen on any thread.
// - Every session's onDirChanged hook rebuilds the target when that session is the one shown,
//   so a navigation replaces the watch or probe loop at once.
// - Every session's onTerminalEnter hook calls NotifyTerminalEnter and every onTerminalOutput
//   hook NotifyTerminalOutput, straight from the session's threads, set before Start:
//     s->onTerminalEnter = [sync](TerminalSession& t) { sync->NotifyTerminalEnter(t); };
//     s->onTerminalOutput = [sync](TerminalSession& t) { sync->NotifyTerminalOutput(t); };
//   They return at once and need no locking by the caller; output from a session not being
//   followed, or less than OutputThrottle after the last, costs an atomic read.
// - Closing the window calls Stop (on the UI thread) before the sessions are closed.
// SyncState, the notifications and Stop may be called from any thread, with no lock held that
// a session's hooks or refresh callbacks take.
class fileSyncController : public std::enable_shared_from_this<fileSyncController> {
 public:
  // Use newFileSyncController: timers and refresh callbacks keep only a weak reference, so the
  // controller must be owned by a shared pointer.
  fileSyncController(fileSyncConfig cfg, std::shared_ptr<SyncClock> clock,
                     fileSyncRefreshFn refreshFn);
  ~fileSyncController();
  fileSyncController(const fileSyncController&) = delete;
  fileSyncController& operator=(const fileSyncController&) = delete;

  // Follows the target: starts, keeps or replaces the watch or probe loop, refreshes on
  // activation unless the panel was refreshed within FocusCooldown or a refresh is running,
  // and stops every loop and timer when the target is not active.
  void SyncState(const fileSyncTarget& next);
  // The user sent a line in the session's terminal.
  void NotifyTerminalEnter(TerminalSession& session);
  // Terminal output arrived for the session.
  void NotifyTerminalOutput(TerminalSession& session);
  // Stops everything and waits until no loop runs; SyncState may start again afterwards.
  void Stop();

 private:
  struct LocalWatch;
  struct RemoteLoop;

  // Under mu.
  // The watch loop to start outside mu, or none when the running one fits.
  std::shared_ptr<LocalWatch> followLocal(const fileSyncTarget& t);
  void followRemote(const fileSyncTarget& t);
  void stopLocal();
  void stopRemote();
  void stopCommandTimer();
  void restartCommandTimer(TerminalSession& session, SyncDuration delay);
  bool follows(const TerminalSession& session) const;
  bool remoteStep(std::uint64_t step) const;
  void wakeRemote();
  void schedulePlan();

  // Without mu.
  void startLocal(std::shared_ptr<LocalWatch> loop);
  bool acceptOutput();
  // `session` is compared with the target's, never dereferenced: it may be gone.
  void onCommandTimer(std::uint64_t gen, const TerminalSession* session);
  void onLocalSettled(std::uint64_t id);
  void planRound(std::uint64_t step);
  void probeDue(std::uint64_t step);
  void probeDone(std::uint64_t step, int round, bool changed);
  bool isSlow(const TerminalSession& session) const;
  SyncDuration nextProbeDelay(SyncDuration listLatency, int streak) const;
  // Runs `step` counted in `busy`, so Stop can wait for it.
  template <class Step>
  void counted(Step step);
  // A timer callback that reaches the controller only while it exists, counted in `busy`.
  template <class Fn>
  std::function<void()> weakCall(Fn fn);

  const fileSyncConfig cfg;
  const std::shared_ptr<SyncClock> clock;
  const fileSyncRefreshFn refreshFn;
  // The followed session while the target is active; compared, never dereferenced.
  std::atomic<TerminalSession*> activeSession = nullptr;
  // Clock time of the last accepted output notification, in nanoseconds.
  std::atomic<std::int64_t> lastOutputNS = 0;

  std::mutex mu;  // guards every field below
  std::condition_variable idle;
  int busy = 0;  // timer and result steps running, and watch loops not yet ended
  fileSyncTarget target;
  std::shared_ptr<LocalWatch> local;  // the running watch loop
  SyncClock::TimerId cmdTimer = 0;
  std::uint64_t cmdGen = 0;  // a command timer acts only if its generation is still current
  bool awaitingOutput = false;
  SyncTime enterDeadline{};
  std::unique_ptr<RemoteLoop> remote;
  std::uint64_t loopIds = 0;  // numbers loops and probe steps
  SyncTime lastActivityAt{};
  int unchangedStreak = 0;
  int probeRounds = 0;
};

// A controller with the defaults applied; the steady clock and the forwarding refresh request
// when none is given.
std::shared_ptr<fileSyncController> newFileSyncController(fileSyncConfig cfg = {},
                                                          std::shared_ptr<SyncClock> clock = {},
                                                          fileSyncRefreshFn refreshFn = {});

}  // namespace corvane::session
