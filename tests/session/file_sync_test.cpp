/*
 * Checks when the sync controller asks for a file panel to be refreshed, and in which mode. Most
 * tests run it on a hand-moved clock: SyncState names the followed session, the Notify calls
 * report terminal activity, advancing the clock fires the controller's timers, and each refresh
 * request lands in a list. The delay to the next probe counts from the answer to the last one, so
 * a test must call the recorded callback to keep the rounds going. The remaining tests use the
 * real clock, with inotify on a temporary directory or an sshd, and wait for the file to show in
 * the panel.
 */
#include "session/file_sync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <optional>

#include "core/ssh/ssh_test_support.h"
#include "session/remote_session_support.h"
#include "support/own_resources.h"
#include "support/process.h"
#include "support/sshd.h"
#include "support/temp_home.h"
#include "support/wait.h"

namespace corvane::session {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The address lies in a range reserved for documentation, so it never names a real machine.
std::shared_ptr<model::Host> hostOf(std::string_view auth) {
  auto host = std::make_shared<model::Host>();
  host->Name = "同步";
  host->AuthType = auth;
  host->Address = "192.0.2.1";
  return host;
}

// Sets all four conditions for following to true; a test that needs one off clears it on the
// returned copy.
fileSyncTarget followed(std::shared_ptr<TerminalSession> s, std::string dir) {
  fileSyncTarget t;
  t.Enabled = t.WindowFocused = t.PanelVisible = t.Connected = true;
  // Read before the next line moves s away; after that s is null.
  t.IsLocal = s->isLocal();
  t.Session = std::move(s);
  t.Dir = std::move(dir);
  return t;
}

// Time that moves only when the test says so; due timers fire in order on the test's thread.
class ManualClock final : public SyncClock {
 public:
  SyncTime now() const override {
    std::lock_guard lock(mu);
    return time;
  }
  // Only stores the callback, even when its time has already passed: it runs in the next advance.
  // Ids start at 1 and rise, which also gives the map its order of creation.
  TimerId callAt(SyncTime when, std::function<void()> fire) override {
    std::lock_guard lock(mu);
    timers.emplace(++lastId, Timer{when, std::move(fire)});
    return lastId;
  }
  // An id that has fired or was never given matches nothing, so cancelling it has no effect.
  void cancel(TimerId id) override {
    std::lock_guard lock(mu);
    timers.erase(id);
  }

  void advance(SyncDuration by) { advanceTo(now() + by); }
  // Callbacks run with the mutex free, so they may call now, callAt and cancel. A timer added by a
  // callback still fires in the same call if due by the end: advancing 5 s over a timer at 2 s
  // that sets another 3 s later fires both.
  void advanceTo(SyncTime end) {
    while (auto fire = nextDue(end)) {
      (*fire)();
    }
    std::lock_guard lock(mu);
    // An end that is already past leaves the time where it is.
    time = std::max(time, end);
  }

 private:
  struct Timer {
    SyncTime when;
    std::function<void()> fire;
  };

  // Takes the earliest timer due by `end` and moves the time to it.
  std::optional<std::function<void()>> nextDue(SyncTime end) {
    std::lock_guard lock(mu);
    auto first = std::min_element(timers.begin(), timers.end(), [](const auto& a, const auto& b) {
      return a.second.when < b.second.when;  // ties keep the order of creation
    });
    if (first == timers.end() || first->second.when > end) {
      return std::nullopt;
    }
    // An overdue timer fires at the current time; the clock never runs backwards.
    time = std::max(time, first->second.when);
    auto fire = std::move(first->second.fire);
    timers.erase(first);
    return fire;
  }

  mutable std::mutex mu;
  SyncTime time = std::chrono::steady_clock::now();  // comparable with the sessions' times
  TimerId lastId = 0;
  std::map<TimerId, Timer> timers;
};

// A controller in virtual time whose refresh requests are recorded instead of run; a probe's
// result is given by calling the recorded callback.
class FileSyncVirtualTest : public ::testing::Test {
 protected:
  struct Request {
    // Used only to compare identities.
    TerminalSession* session;
    SyncDuration at;  // since the start of the test
    fileRefreshMode mode;
    RefreshCallback done;
  };

  // The callback reads the clock member at each request, so a test that wants a fresh clock must
  // replace it before calling this.
  void start(fileSyncConfig cfg = {}) {
    ctl = newFileSyncController(
        std::move(cfg), clock,
        [this](const std::shared_ptr<TerminalSession>& s, fileRefreshMode mode,
               RefreshCallback done) {
          requests.push_back({s.get(), clock->now() - t0, mode, std::move(done)});
        });
  }
  void TearDown() override {
    // The controller's callback writes to requests, which is declared after ctl and so destroyed
    // before it; stopping comes first.
    if (ctl) {
      ctl->Stop();
    }
  }
  SyncDuration elapsed() const { return clock->now() - t0; }

  // Expects the next request exactly `delay` from now, of `mode`, and answers it when it was a
  // probe round.
  void expectProbeAfter(SyncDuration delay, fileRefreshMode mode, bool changed = false) {
    const size_t before = requests.size();
    // Stopping 1 ms short pins the delay from both sides: for 2 s, nothing may have come at 1999
    // ms and exactly one request at 2000 ms.
    clock->advance(delay - 1ms);
    ASSERT_EQ(requests.size(), before) << "too early, at " << elapsed() / 1ms << " ms";
    clock->advance(1ms);
    ASSERT_EQ(requests.size(), before + 1) << "missing at " << elapsed() / 1ms << " ms";
    EXPECT_EQ(requests.back().mode, mode) << "at " << elapsed() / 1ms << " ms";
    ASSERT_TRUE(requests.back().done);
    requests.back().done(changed, std::nullopt);
  }
  // Moves on by `span`, answering every probe "unchanged" as it comes.
  void runUnchanged(SyncDuration span) {
    const SyncTime end = clock->now() + span;
    while (clock->now() < end) {
      // Small steps let each probe be answered within 100 ms of its coming. One big advance would
      // leave the first probe open until the end.
      clock->advance(100ms);
      for (size_t i = 0; i < requests.size(); ++i) {
        // Taking the callback out leaves an empty one behind, so each request is answered once. It
        // also keeps the running callback alive should the vector grow meanwhile, which is why the
        // loop goes by index.
        if (auto done = std::exchange(requests[i].done, {})) {
          done(false, std::nullopt);
        }
      }
    }
  }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  // Stays the start of the first clock, even in tests that later replace it.
  const SyncTime t0 = clock->now();
  std::shared_ptr<fileSyncController> ctl;
  std::vector<Request> requests;
  std::shared_ptr<TerminalSession> remote = NewTerminalSession(hostOf(model::auth_type::Password));
  // A local session whose directory cannot be watched, so no watch thread runs in virtual time.
  std::shared_ptr<TerminalSession> local = NewTerminalSession(hostOf(model::auth_type::Local));
};

TEST_F(FileSyncVirtualTest, ACommandRefreshesOnceItsOutputHasGoneQuiet) {
  struct Case {
    std::string name;
    std::vector<std::pair<int, char>> events;  // ms after the start: 'E'nter or 'O'utput
    std::optional<int> refreshAt;              // ms after the start
  };
  std::vector<std::pair<int, char>> streaming{{0, 'E'}};
  for (int ms = 100; ms <= 3000; ms += 100) {
    streaming.emplace_back(ms, 'O');
  }
  // Enter alone waits 450 ms. Output at 200 ms moves the refresh to 700, and another at 250 does
  // not push it further. Output that never pauses cannot hold it back beyond 1500, and a second
  // Enter at 300 gives 300 + 450 = 750.
  const Case cases[] = {
      {"Enter alone", {{0, 'E'}}, 450},
      {"output every 100 ms for 3 s", streaming, 1500},
      {"output at 200 ms, then silence", {{0, 'E'}, {200, 'O'}}, 700},
      {"the second of two outputs 50 ms apart", {{0, 'E'}, {200, 'O'}, {250, 'O'}}, 700},
      {"a second Enter starts over", {{0, 'E'}, {300, 'E'}}, 750},
      {"output without Enter", {{200, 'O'}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Timers left from the previous case stay in the old clock, which no longer advances.
    clock = std::make_shared<ManualClock>();
    requests.clear();
    start();
    ctl->SyncState(followed(local, "/nonexistent/corvane-sync"));
    ASSERT_EQ(requests.size(), 1u) << "the activation refresh";
    requests.clear();
    const SyncTime begin = clock->now();
    for (auto [ms, kind] : c.events) {
      clock->advanceTo(begin + std::chrono::milliseconds(ms));
      if (kind == 'E') {
        ctl->NotifyTerminalEnter(*local);
      } else {
        ctl->NotifyTerminalOutput(*local);
      }
    }
    // Long enough for the stream to end at 3 s and for a second, unwanted refresh to show up. A
    // remote session would add its 2 s probe here, hence the local one.
    clock->advanceTo(begin + 5s);
    if (!c.refreshAt) {
      EXPECT_TRUE(requests.empty());
      continue;
    }
    ASSERT_EQ(requests.size(), 1u);
    // Request times count from the fixture's start, so the case's own start is taken off.
    EXPECT_EQ(requests[0].at - (begin - t0), std::chrono::milliseconds(*c.refreshAt));
    EXPECT_EQ(requests[0].mode, fileRefreshBackground);
  }
}

TEST_F(FileSyncVirtualTest, NothingIsRefreshedForOtherSessionsOrOnceTheTargetIsOff) {
  start();
  ctl->SyncState(followed(remote, "/srv"));
  requests.clear();
  ctl->NotifyTerminalEnter(*local);
  // Outlasts the 450 ms wait after Enter but ends before the first probe at 2 s.
  clock->advance(1s);
  EXPECT_TRUE(requests.empty()) << "a session not on screen";

  // Leaves a command refresh pending, which switching the target off must drop.
  ctl->NotifyTerminalEnter(*remote);
  auto off = followed(remote, "/srv");
  off.Enabled = false;
  ctl->SyncState(off);
  clock->advance(5min);
  EXPECT_TRUE(requests.empty()) << "neither the command refresh nor a probe";

  ctl->SyncState(followed(remote, "/srv"));
  EXPECT_EQ(requests.size(), 1u) << "turning it on again refreshes on activation";
}

TEST_F(FileSyncVirtualTest, ProbesSlowDownWhileNothingChangesAndEveryFifthRoundListsInFull) {
  start();
  ctl->SyncState(followed(remote, "/srv"));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].mode, fileRefreshBackground) << "activation";
  // With no changes the rounds fall at 2, 5, 10, 20 and 30 s; the fifth asks for a background
  // refresh in place of a probe.
  expectProbeAfter(2s, fileRefreshProbe);
  expectProbeAfter(3s, fileRefreshProbe);
  expectProbeAfter(5s, fileRefreshProbe);
  expectProbeAfter(10s, fileRefreshProbe);
  expectProbeAfter(10s, fileRefreshBackground, /*changed=*/true);
  expectProbeAfter(2s, fileRefreshProbe);  // a change starts over
  expectProbeAfter(3s, fileRefreshProbe);
}

TEST_F(FileSyncVirtualTest, SlowDirectoriesWaitForSeveralListingTimesAndAreOnlyProbed) {
  struct Case {
    SyncDuration listing, delay;
  };
  // A 2 s listing gives 8 × 2 = 16 s. The same factor would give 40 s for a 5 s listing, but the
  // delay stops at 30 s.
  for (auto c : {Case{2s, 16s}, Case{5s, 30s}}) {
    SCOPED_TRACE(c.listing / 1s);
    clock = std::make_shared<ManualClock>();
    requests.clear();
    remote->testListLatency = [c] { return c.listing; };
    fileSyncConfig cfg;
    cfg.IdleSleepTimeout = {};  // five slow rounds outlast a minute
    start(cfg);
    ctl->SyncState(followed(remote, "/srv"));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].mode, fileRefreshProbe) << "activation";
    // Going past five rounds shows that the full listing, due in the fifth for a quick directory,
    // is left out here.
    for (int round = 1; round <= 6; ++round) {
      expectProbeAfter(c.delay, fileRefreshProbe);
    }
    ctl->Stop();
  }
}

TEST_F(FileSyncVirtualTest, ProbingSleepsAfterAMinuteWithoutActivityAndEnterWakesIt) {
  start();
  ctl->SyncState(followed(remote, "/srv"));
  requests.clear();
  runUnchanged(5min);
  std::vector<long> at;
  for (const auto& r : requests) {
    at.push_back(r.at / 1s);
  }
  // The next round would be due at 60 s, when the idle minute is over, so 50 is the last.
  EXPECT_EQ(at, (std::vector<long>{2, 5, 10, 20, 30, 40, 50}));

  requests.clear();
  // Enter does two things: it schedules the command refresh at 450 ms and restarts probing with
  // the shortest delay, 2 s.
  ctl->NotifyTerminalEnter(*remote);
  const SyncDuration woken = elapsed();
  clock->advance(450ms);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].mode, fileRefreshBackground) << "the command refresh";
  clock->advance(2s - 450ms);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].mode, fileRefreshProbe);
  EXPECT_EQ(requests[1].at - woken, 2s);
}

TEST_F(FileSyncVirtualTest, RoundsAreSkippedWhileATransferRuns) {
  std::atomic<bool> transferring = true;
  remote->testActiveTransfer = [&] { return transferring.load(); };
  start();
  ctl->SyncState(followed(remote, "/srv"));
  requests.clear();
  runUnchanged(30s);
  EXPECT_TRUE(requests.empty());
  transferring = false;
  // With the delay held at 2 s, the last skipped round falls at 30 s and the next at 32 s. Had
  // skipped rounds counted, the delay would have grown.
  expectProbeAfter(2s, fileRefreshProbe);
  expectProbeAfter(3s, fileRefreshProbe);  // the skipped rounds were not counted
}

TEST_F(FileSyncVirtualTest, ActivationRefreshesUnlessThePanelWasRefreshedWithinTheCooldown) {
  local->testStatDir = [](const std::string&) -> util::Result<util::TimePoint> {
    return util::TimePoint{};
  };
  local->testListDir = [](const std::string&) -> util::Result<std::vector<sftp::FileEntry>> {
    return std::vector<sftp::FileEntry>{};
  };
  local->triggerRefresh(fileRefreshBackground);
  // Both conditions are needed: a session that has never refreshed is not in flight either, but
  // its refresh time is still the default.
  ASSERT_TRUE(testing::WaitFor(
      [&] { return !local->isRefreshInFlight() && local->lastRefreshTime() != SyncTime{}; }));
  struct Case {
    SyncDuration ago;
    size_t refreshes;
  };
  for (auto c : {Case{300ms, 0}, Case{1s, 1}}) {
    SCOPED_TRACE(c.ago / 1ms);
    clock = std::make_shared<ManualClock>();  // starts after the refresh above
    requests.clear();
    start();
    // Coming from another session makes the switch to the local one an activation. The longest
    // wait, 1 s, ends before the remote's first probe.
    ctl->SyncState(followed(remote, "/srv"));  // another session first, then back
    clock->advance(c.ago);
    ctl->SyncState(followed(local, "/nonexistent/corvane-sync"));
    ctl->SyncState(followed(local, "/nonexistent/corvane-sync"));  // every frame: no news
    // Counts the local session only, since following the remote one made a request too.
    EXPECT_EQ(std::ranges::count(requests, local.get(), &Request::session), c.refreshes);
    ctl->Stop();
  }
}

TEST_F(FileSyncVirtualTest, ActivationDoesNotRefreshWhileARefreshRuns) {
  std::promise<void> release;
  // Shared because the hook is stored as a copyable function, which a plain future would not
  // allow.
  std::shared_future<void> released = release.get_future().share();
  local->testListDir = [released](const std::string&) {
    released.wait();
    return util::Result<std::vector<sftp::FileEntry>>(std::vector<sftp::FileEntry>{});
  };
  local->triggerRefresh(fileRefreshBackground);
  ASSERT_TRUE(local->isRefreshInFlight());
  start();
  ctl->SyncState(followed(local, "/nonexistent/corvane-sync"));
  EXPECT_TRUE(requests.empty());
  // The listing is let go and waited for, so no refresh is still running when the test ends.
  release.set_value();
  EXPECT_TRUE(testing::WaitFor([&] { return !local->isRefreshInFlight(); }));
}

// Real inotify on a temporary directory, the real clock and the real refresh of local panels.
class FileSyncLocalTest : public ::testing::Test {
 protected:
  std::shared_ptr<TerminalSession> session() {
    auto s = NewTerminalSession(hostOf(model::auth_type::Local));
    std::lock_guard lock(s->mu);
    s->CurrentDir = dir.Path().string();
    return s;
  }
  static bool refreshed(TerminalSession& s) {
    return !s.isRefreshInFlight() && s.lastRefreshTime() != SyncTime{};
  }
  // The watch loop runs with its watch in place, the one loop left.
  static bool watching() {
    // Requiring exactly one also waits for the loop of a previously followed session to finish.
    return testing::WaitFor(
        [] { return testing::ThreadsNamed("dir-watch") == 1 && testing::DirectoryWatches() == 1; });
  }
  static bool shows(TerminalSession& s, const std::string& name) {
    std::lock_guard lock(s.mu);
    return std::ranges::any_of(s.FileList, [&](const auto& e) { return e.Name == name; });
  }
  void createElsewhere(const std::string& name) {
    ASSERT_EQ(testing::RunCommand({"touch", (dir.Path() / name).string()}).status, 0);
  }

  testing::TempDir dir;
  std::shared_ptr<fileSyncController> ctl = newFileSyncController();
};

TEST_F(FileSyncLocalTest, AFileCreatedByAnotherProcessRefreshesThePanel) {
  auto s = session();
  ctl->SyncState(followed(s, dir.Path().string()));
  ASSERT_TRUE(testing::WaitFor([&] { return refreshed(*s); }));
  // The file may only be made once the first listing is over and the watch stands; otherwise that
  // listing could show it and the watch would go untested.
  ASSERT_TRUE(watching());
  EXPECT_FALSE(shows(*s, "made-elsewhere"));
  createElsewhere("made-elsewhere");
  EXPECT_TRUE(testing::WaitFor([&] { return shows(*s, "made-elsewhere"); }));
  ctl->Stop();
  // Read at once, without waiting, to prove that the watch is gone when Stop returns; the thread
  // itself may take a moment longer to vanish.
  EXPECT_EQ(testing::DirectoryWatches(), 0u) << "Stop waits for the watch loop to end";
  EXPECT_TRUE(testing::WaitFor([] { return testing::ThreadsNamed("dir-watch") == 0; }));
}

TEST_F(FileSyncLocalTest, SwitchingBetweenSessionsInOneDirectoryMovesTheWatchToTheShownOne) {
  auto first = session();
  auto second = session();
  ctl->SyncState(followed(first, dir.Path().string()));
  ASSERT_TRUE(testing::WaitFor([&] { return refreshed(*first); }));
  ctl->SyncState(followed(second, dir.Path().string()));
  // Both panels have been listed before the file exists, so only a watch can bring it into either.
  ASSERT_TRUE(testing::WaitFor([&] { return refreshed(*second); }));
  ASSERT_TRUE(watching());

  createElsewhere("after-switch");
  EXPECT_TRUE(testing::WaitFor([&] { return shows(*second, "after-switch"); }));
  EXPECT_FALSE(shows(*first, "after-switch")) << "the hidden session's watch was stopped";
}

// The real sshd fixture: the probe loop finds a file another process created remotely.
class FileSyncRemoteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // By default, writing to a connection the other side has closed would kill the whole test
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    ASSERT_TRUE(server.Started());
    s = testing::ConnectedSession(server, dir.Path(), "id_sync");
    ASSERT_TRUE(s->isConnected());
    remoteDir = dir.Path() / "remote";
    fs::create_directories(remoteDir);
    s->NavigateTo(remoteDir.string());
    // The listing started by the navigation must end before a test makes its file, or it could
    // find the file without any probe.
    ASSERT_TRUE(testing::WaitFor([&] { return !s->isRefreshInFlight(); }));
  }
  void TearDown() override {
    // Stopped before the disconnect, so that the controller does not start rounds on a closed
    // session.
    ctl->Stop();
    s->Disconnect();
  }
  bool shows(const std::string& name) {
    std::lock_guard lock(s->mu);
    return std::ranges::any_of(s->FileList, [&](const auto& e) { return e.Name == name; });
  }

  testing::SshServer server;
  testing::TempDir dir;
  testing::TempHome home;
  fs::path remoteDir;
  std::shared_ptr<TerminalSession> s;
  std::shared_ptr<fileSyncController> ctl = newFileSyncController();
};

TEST_F(FileSyncRemoteTest, AFileCreatedByAnotherProcessShowsUpByTheNextProbe) {
  ctl->SyncState(followed(s, remoteDir.string()));
  ASSERT_EQ(testing::RunCommand({"touch", (remoteDir / "made-remotely").string()}).status, 0);
  // The remote side reports whole seconds, and a listing may still run in the second the file
  // was made: the directory is given a time seconds later, as a change after it would.
  const auto later = std::chrono::duration_cast<std::chrono::seconds>(
      (std::chrono::system_clock::now() + std::chrono::seconds(10)).time_since_epoch());
  // Sets only the modification time; the @ form takes seconds since the epoch, so the time zone
  // plays no part.
  ASSERT_EQ(testing::RunCommand(
                {"touch", "-m", "-d", "@" + std::to_string(later.count()), remoteDir.string()})
                .status,
            0);
  EXPECT_TRUE(testing::WaitFor([&] { return shows("made-remotely"); }));
}

}  // namespace
}  // namespace corvane::session
