// The file sync controller: command, activation, local-change and polling refreshes of the file
// panel on screen. Timers run on the injected clock; every callback finds its way back through
// a weak reference and a number that says whether it is still wanted, so stale timers and late
// refresh results fall away without being cancelled in time.
#include "session/file_sync.h"

#include <algorithm>

#include "platform/background.h"
#include "platform/fs_watcher.h"
#include "platform/wakeup.h"

namespace corvane::session {
namespace {

// Floor for computed delays, so a delay that works out at zero or below still sets its timer ahead
// of now.
constexpr SyncDuration kMinDelay = std::chrono::milliseconds(1);

fileSyncConfig withDefaults(fileSyncConfig cfg) {
  const fileSyncConfig base;
  for (auto field : {&fileSyncConfig::LocalDebounce, &fileSyncConfig::EnterDebounce,
                     &fileSyncConfig::OutputQuiet, &fileSyncConfig::OutputMaxWait,
                     &fileSyncConfig::MaxProbeInterval}) {
    if (cfg.*field <= SyncDuration::zero()) {
      cfg.*field = base.*field;
    }
  }
  // nextProbeDelay indexes with size() - 1, so the list must not be empty once the controller
  // holds it.
  if (cfg.RemoteProbeIntervals.empty()) {
    cfg.RemoteProbeIntervals = base.RemoteProbeIntervals;
  }
  if (cfg.SlowDirMultiplier <= 0) {
    cfg.SlowDirMultiplier = base.SlowDirMultiplier;
  }
  return cfg;
}

void forwardRefresh(const std::shared_ptr<TerminalSession>& session, fileRefreshMode mode,
                    RefreshCallback done) {
  if (!session) {
    if (done) {
      done(false, std::nullopt);
    }
    return;
  }
  session->triggerRefresh(mode, std::move(done));
}

// Restarts the debounce timer on every change until told to stop or the watch ends. Adding the
// watch resolves the path, which hangs as long as a dead network mount does: it happens here,
// on the loop's own thread. A directory that cannot be watched leaves the session without
// change events; command and activation refreshes remain.
void watchLoop(const std::string& dir, const platform::Wakeup& stop,
               const std::shared_ptr<SyncClock>& clock, SyncDuration debounce,
               const std::function<void()>& settled) {
  auto watch = platform::FsWatcher::Open(dir);
  if (!watch) {
    return;
  }
  SyncClock::TimerId timer = 0;
  while (watch->wait(stop.Fd()) == platform::FsWatcher::Next::Changed) {
    // Dropping the previous timer folds a burst into one refresh: with a 200 ms debounce, changes
    // at 0, 100 and 150 ms lead to a single call at 350 ms.
    clock->cancel(timer);
    timer = clock->callAt(clock->now() + debounce, settled);
  }
  clock->cancel(timer);
}

}  // namespace

// Shared with the loop's thread, which may outlive the controller's interest in it.
struct fileSyncController::LocalWatch {
  // Compared for identity only; the watch does not keep the session alive.
  const TerminalSession* session = nullptr;
  std::string dir;
  // Carried by the debounce timer, so onLocalSettled can drop one that was set by a loop since
  // replaced.
  std::uint64_t id = 0;
  platform::Wakeup stop;
};

struct fileSyncController::RemoteLoop {
  std::shared_ptr<TerminalSession> session;
  std::string dir;
  // The loop's current step: a timer or result carrying another number is stale.
  std::uint64_t step = 0;
  SyncClock::TimerId timer = 0;
  // True from the moment probeDue claims a round until probeDone takes its result; wakeRemote
  // leaves the loop alone meanwhile.
  bool awaitingResult = false;
};

fileSyncController::fileSyncController(fileSyncConfig cfg, std::shared_ptr<SyncClock> clock,
                                       fileSyncRefreshFn refreshFn)
    : cfg(withDefaults(std::move(cfg))),
      clock(clock ? std::move(clock) : newSteadySyncClock()),
      refreshFn(refreshFn ? std::move(refreshFn) : forwardRefresh) {}

fileSyncController::~fileSyncController() {
  Stop();
}

std::shared_ptr<fileSyncController> newFileSyncController(fileSyncConfig cfg,
                                                          std::shared_ptr<SyncClock> clock,
                                                          fileSyncRefreshFn refreshFn) {
  return std::make_shared<fileSyncController>(std::move(cfg), std::move(clock),
                                              std::move(refreshFn));
}

template <class Step>
void fileSyncController::counted(Step step) {
  {
    // mu is held only to change the count, not while the step runs, because the steps lock it
    // themselves.
    std::lock_guard lock(mu);
    ++busy;
  }
  step();
  {
    std::lock_guard lock(mu);
    --busy;
  }
  // The callers' shared pointer keeps the controller alive past the unlock, so this can notify
  // outside mu; the watch thread in startLocal has no such pointer and notifies under it.
  idle.notify_all();
}

template <class Fn>
std::function<void()> fileSyncController::weakCall(Fn fn) {
  return [weak = weak_from_this(), fn = std::move(fn)] {
    // The reference is released after counted has lowered `busy`, so if it is the last one, the
    // destructor's Stop does not wait for this very step.
    if (auto self = weak.lock()) {
      self->counted([&] { fn(*self); });
    }
  };
}

void fileSyncController::SyncState(const fileSyncTarget& next) {
  const bool nextActive = next.active();
  SyncTime lastRefresh{};
  bool inFlight = false;
  bool slow = false;
  // These queries take the session's own lock, so they are made before mu is taken rather than
  // under it.
  if (nextActive) {
    lastRefresh = next.Session->lastRefreshTime();
    inFlight = next.Session->isRefreshInFlight();
    slow = !next.IsLocal && isSlow(*next.Session);
  }
  bool refresh = false;
  std::shared_ptr<LocalWatch> newWatch;
  {
    std::lock_guard lock(mu);
    if (next == target) {
      return;
    }
    // Read before the target is overwritten. A new directory within the same followed session is
    // no activation and starts no refresh here, while coming back from an inactive target is one.
    const bool sameSession = target.active() && target.Session == next.Session;
    target = next;
    if (!nextActive) {
      activeSession = nullptr;
      stopLocal();
      stopRemote();
      stopCommandTimer();
    } else {
      const SyncTime now = clock->now();
      activeSession = next.Session.get();
      lastActivityAt = now;
      unchangedStreak = 0;
      // A default time is no refresh at all and does not count as recent. With the 800 ms
      // cooldown, a refresh 500 ms ago suppresses this one and one 900 ms ago does not.
      const bool recent = lastRefresh != SyncTime{} && now - lastRefresh < cfg.FocusCooldown;
      refresh = !sameSession && !inFlight && !recent;
      if (next.IsLocal) {
        newWatch = followLocal(next);
      } else {
        followRemote(next);
      }
    }
  }
  if (newWatch) {
    startLocal(std::move(newWatch));
  }
  if (refresh) {
    // A slow remote directory gets a probe, which can skip the listing when the directory's time
    // has not changed.
    refreshFn(next.Session, slow ? fileRefreshProbe : fileRefreshBackground, {});
  }
}

std::shared_ptr<fileSyncController::LocalWatch> fileSyncController::followLocal(
    const fileSyncTarget& t) {
  stopRemote();
  // The entry stays even when its thread has ended, so a directory that could not be watched is
  // not tried again until the target moves elsewhere or becomes inactive.
  if (local && local->session == t.Session.get() && local->dir == t.Dir) {
    return nullptr;
  }
  stopLocal();
  local = std::make_shared<LocalWatch>();
  local->session = t.Session.get();
  local->dir = t.Dir;
  local->id = ++loopIds;
  // Counted before the thread exists, so a Stop that comes between here and startLocal waits for
  // the loop too.
  ++busy;  // until the loop's thread ends
  return local;
}

void fileSyncController::startLocal(std::shared_ptr<LocalWatch> loop) {
  auto settled = weakCall([id = loop->id](fileSyncController& c) { c.onLocalSettled(id); });
  // `this` stays valid: the loop counts in `busy`, which Stop, and so the destructor, waits on.
  platform::RunInBackground(
      "dir-watch", [this, loop = std::move(loop), settled = std::move(settled)] {
        watchLoop(loop->dir, loop->stop, clock, cfg.LocalDebounce, settled);
        std::lock_guard lock(mu);
        --busy;
        idle.notify_all();  // under mu: once it is released nothing here touches the controller
      });
}

void fileSyncController::followRemote(const fileSyncTarget& t) {
  stopLocal();
  // Staying in the same directory keeps the count of rounds towards the next full listing; the
  // restart below clears it.
  if (remote && remote->session == t.Session && remote->dir == t.Dir) {
    wakeRemote();
    return;
  }
  stopRemote();
  remote = std::make_unique<RemoteLoop>();
  remote->session = t.Session;
  remote->dir = t.Dir;
  unchangedStreak = 0;
  probeRounds = 0;
  schedulePlan();
}

void fileSyncController::stopLocal() {
  if (local) {
    // This does not wait for the thread, which lowers `busy` itself when it ends.
    local->stop.Signal();
    local.reset();
  }
}

void fileSyncController::stopRemote() {
  if (remote) {
    clock->cancel(remote->timer);
    // With no loop left remoteStep fails, so a probe result still on its way is ignored.
    remote.reset();
  }
}

void fileSyncController::stopCommandTimer() {
  clock->cancel(cmdTimer);
  cmdTimer = 0;
  // A callback that has already fired and is waiting for mu then finds its generation outdated and
  // does nothing.
  ++cmdGen;
  awaitingOutput = false;
}

void fileSyncController::Stop() {
  // Cleared before mu is taken, so notifications turn back at their atomic check from here on.
  activeSession = nullptr;
  {
    std::lock_guard lock(mu);
    target = {};
    stopLocal();
    stopRemote();
    stopCommandTimer();
  }
  std::unique_lock lock(mu);
  // The wait releases mu, which running steps need in order to finish. Stop must not be called
  // from inside a counted step, as it would wait for itself.
  idle.wait(lock, [&] { return busy == 0; });
}

// --- command refresh ---

void fileSyncController::NotifyTerminalEnter(TerminalSession& session) {
  // Keeps the threads of sessions not on screen away from mu. The target may change before the
  // lock is held, so follows repeats the test under it.
  if (activeSession.load() != &session) {
    return;
  }
  std::lock_guard lock(mu);
  if (!follows(session)) {
    return;
  }
  const SyncTime now = clock->now();
  lastActivityAt = now;
  unchangedStreak = 0;
  wakeRemote();
  awaitingOutput = true;
  enterDeadline = now + cfg.OutputMaxWait;
  restartCommandTimer(session, cfg.EnterDebounce);
}

void fileSyncController::NotifyTerminalOutput(TerminalSession& session) {
  // The session is tested first, so output from another session does not use up the throttle
  // interval of the followed one.
  if (activeSession.load() != &session || !acceptOutput()) {
    return;
  }
  std::lock_guard lock(mu);
  if (!follows(session)) {
    return;
  }
  const SyncTime now = clock->now();
  lastActivityAt = now;
  wakeRemote();
  // With the defaults, Enter at 0 and output at 300, 700 and 1100 ms move the timer to 800, 1200
  // and then 1500 ms, since only 400 ms remain at the last. Past the deadline the timer already
  // set stands.
  if (awaitingOutput && enterDeadline > now) {
    restartCommandTimer(session, std::min(enterDeadline - now, cfg.OutputQuiet));
  }
}

bool fileSyncController::acceptOutput() {
  if (cfg.OutputThrottle <= SyncDuration::zero()) {
    return true;
  }
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::nanoseconds>(clock->now().time_since_epoch()).count();
  std::int64_t last = lastOutputNS.load();
  // Zero means nothing was accepted yet. Dropped notifications do not move the mark: after one
  // accepted at 1000 ms, one at 1060 ms is dropped and one at 1100 ms accepted.
  if (last > 0 && now - last < std::chrono::nanoseconds(cfg.OutputThrottle).count()) {
    return false;
  }
  // Of notifications racing from several threads, the one that stores its time wins.
  return lastOutputNS.compare_exchange_strong(last, now);
}

bool fileSyncController::follows(const TerminalSession& session) const {
  return target.active() && target.Session.get() == &session;
}

void fileSyncController::restartCommandTimer(TerminalSession& session, SyncDuration delay) {
  clock->cancel(cmdTimer);
  const std::uint64_t gen = ++cmdGen;
  cmdTimer = clock->callAt(
      clock->now() + std::max(delay, kMinDelay),
      weakCall([gen, s = &session](fileSyncController& c) { c.onCommandTimer(gen, s); }));
}

void fileSyncController::onCommandTimer(std::uint64_t gen, const TerminalSession* session) {
  std::shared_ptr<TerminalSession> s;
  bool isLocal = false;
  {
    std::lock_guard lock(mu);
    if (gen != cmdGen || !target.active() || target.Session.get() != session) {
      return;
    }
    // Output no longer postpones anything until the next Enter.
    awaitingOutput = false;
    cmdTimer = 0;
    s = target.Session;
    isLocal = target.IsLocal;
  }
  // Outside mu, because isSlow takes the session's lock and the refresh request may run foreign
  // code; `s` keeps the session alive meanwhile.
  refreshFn(s, !isLocal && isSlow(*s) ? fileRefreshProbe : fileRefreshBackground, {});
}

// --- local changes ---

void fileSyncController::onLocalSettled(std::uint64_t id) {
  std::shared_ptr<TerminalSession> s;
  {
    std::lock_guard lock(mu);
    if (!local || local->id != id || !target.active() || !target.IsLocal ||
        target.Session.get() != local->session || target.Dir != local->dir) {
      return;
    }
    lastActivityAt = clock->now();
    s = target.Session;
  }
  // The watch has already reported a change, so this asks for a listing rather than a probe, which
  // could skip it.
  refreshFn(s, fileRefreshBackground, {});
}

// --- remote polling ---

bool fileSyncController::remoteStep(std::uint64_t step) const {
  // Besides the number, the target is compared, so a step ends quietly once the panel shows
  // another session or directory.
  return remote && remote->step == step && target.active() && !target.IsLocal &&
         target.Session == remote->session && target.Dir == remote->dir;
}

void fileSyncController::wakeRemote() {
  // While a probe is out its result replans the round anyway.
  if (remote && !remote->awaitingResult) {
    // A sleeping loop has no timer left, and planning anew is what starts it again.
    clock->cancel(remote->timer);
    schedulePlan();
  }
}

// Needs mu held and a loop in `remote`. The new number retires whatever was scheduled before, and
// planRound runs from a timer rather than directly because it locks mu itself.
void fileSyncController::schedulePlan() {
  const std::uint64_t step = remote->step = ++loopIds;
  remote->timer =
      clock->callAt(clock->now(), weakCall([step](fileSyncController& c) { c.planRound(step); }));
}

void fileSyncController::planRound(std::uint64_t step) {
  std::shared_ptr<TerminalSession> s;
  {
    std::lock_guard lock(mu);
    if (!remoteStep(step)) {
      return;
    }
    s = remote->session;
  }
  // Asked without mu, since it takes the session's lock; the loop may be replaced meanwhile, hence
  // the second check of the step.
  const SyncDuration latency = s->lastListLatency();
  std::lock_guard lock(mu);
  if (!remoteStep(step)) {
    return;
  }
  remote->timer = 0;
  const SyncTime now = clock->now();
  const SyncDuration idleFor = now - lastActivityAt;
  const bool sleeps = cfg.IdleSleepTimeout > SyncDuration::zero();
  if (sleeps && idleFor >= cfg.IdleSleepTimeout) {
    return;  // asleep until activity wakes the loop
  }
  SyncDuration delay = nextProbeDelay(latency, unchangedStreak);
  if (sleeps) {
    // Ends the delay no later than the moment of falling asleep: 55 s idle out of 60 cuts a 10 s
    // delay to 5 s. probeDue then sees the timeout reached, skips the probe, and planRound sets no
    // further timer.
    delay = std::min(delay, cfg.IdleSleepTimeout - idleFor);
  }
  remote->timer = clock->callAt(now + std::max(delay, kMinDelay),
                                weakCall([step](fileSyncController& c) { c.probeDue(step); }));
}

void fileSyncController::probeDue(std::uint64_t step) {
  std::shared_ptr<TerminalSession> s;
  SyncDuration idleFor{};
  {
    std::lock_guard lock(mu);
    if (!remoteStep(step)) {
      return;
    }
    remote->timer = 0;
    s = remote->session;
    idleFor = clock->now() - lastActivityAt;
  }
  const bool transferring = s->hasActiveTransfers();
  const bool slow = isSlow(*s);
  const bool idleReached =
      cfg.IdleSleepTimeout > SyncDuration::zero() && idleFor >= cfg.IdleSleepTimeout;
  int round = 0;
  std::uint64_t next = 0;
  {
    std::lock_guard lock(mu);
    if (!remoteStep(step)) {
      return;
    }
    // Claims the step: anything else carrying the old number now fails, and only the follow-up
    // below holds the new one.
    next = remote->step = ++loopIds;
    // A running transfer puts probing off by another planned delay.
    if (!idleReached && !transferring) {
      // Only probeDone stores the new count, so a round whose result goes stale is not counted.
      round = probeRounds + 1;
      remote->awaitingResult = true;
    }
  }
  if (round == 0) {
    planRound(next);  // skipped: neither probed nor counted
    return;
  }
  // With the default of 5, rounds 5, 10 and 15 ask for a full listing, except in a slow directory.
  // A change resets the count, so the five start over.
  const bool full = cfg.RemoteFullFallbackEvery > 0 && round % cfg.RemoteFullFallbackEvery == 0;
  // Called without mu, because the callback may run at once on this thread and probeDone locks it.
  refreshFn(
      s, full && !slow ? fileRefreshBackground : fileRefreshProbe,
      [weak = weak_from_this(), next, round](bool changed, const std::optional<util::Error>&) {
        if (auto self = weak.lock()) {
          self->counted([&] { self->probeDone(next, round, changed); });
        }
      });
}

void fileSyncController::probeDone(std::uint64_t step, int round, bool changed) {
  std::uint64_t next = 0;
  {
    std::lock_guard lock(mu);
    if (!remoteStep(step)) {
      return;
    }
    remote->awaitingResult = false;
    probeRounds = round;
    if (changed) {
      unchangedStreak = 0;
      probeRounds = 0;
    } else {
      // A failed refresh that left the panel unchanged counts here too, so a failing directory is
      // asked at growing intervals.
      ++unchangedStreak;
    }
    next = remote->step = ++loopIds;
  }
  planRound(next);
}

bool fileSyncController::isSlow(const TerminalSession& session) const {
  // Judged by the last listing that was applied, not by a new measurement.
  return cfg.SlowDirThreshold > SyncDuration::zero() &&
         session.lastListLatency() >= cfg.SlowDirThreshold;
}

SyncDuration fileSyncController::nextProbeDelay(SyncDuration listLatency, int streak) const {
  const auto& steps = cfg.RemoteProbeIntervals;
  // By default, streaks 0, 1, 2 and 3 give 2, 3, 5 and 10 s, and longer ones stay at 10 s.
  SyncDuration delay = steps[std::min<std::size_t>(streak, steps.size() - 1)];
  if (cfg.SlowDirThreshold > SyncDuration::zero() && listLatency >= cfg.SlowDirThreshold) {
    // A 600 ms listing times 8 gives 4.8 s, which replaces a 2 s step; a 4 s listing gives 32 s,
    // cut to 30 s. The cap comes last, so in a slow directory it also limits the configured steps.
    delay = std::max(delay, listLatency * cfg.SlowDirMultiplier);
    delay = std::min(delay, cfg.MaxProbeInterval);
  }
  return delay;
}

}  // namespace corvane::session
