/*
 * Checks a session's file panel: how refresh requests queue and merge, how new names are cleaned,
 * how listings are compared, and how navigating, creating, deleting and transferring change the
 * rows. The refresh tests replace the listing and the status query with hooks; a listing waits at
 * a gate until the test hands out a token, which makes the order of overlapping runs controllable.
 * The remaining fixtures work on real folders, locally or through a test sshd. Refreshes run in
 * the background, so tests wait until none is in flight before they trust the rows.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "core/ssh/ssh_test_support.h"
#include "session/local_files.h"
#include "session/remote_session_support.h"
#include "session/terminal_session.h"
#include "support/sshd.h"
#include "support/temp_home.h"
#include "support/wait.h"

namespace corvane::session {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::shared_ptr<model::Host> localHost() {
  auto host = std::make_shared<model::Host>();
  host->Name = "本地终端";
  host->AuthType = model::auth_type::Local;
  return host;
}

// Calls with the same name and size give rows that count as equal, which the tests of quiet
// refreshes depend on.
sftp::FileEntry row(std::string name, std::int64_t size = 1) {
  sftp::FileEntry e;
  e.Name = name;
  e.Path = "/d/" + name;
  e.Size = size;
  e.Mode = "-rw-r--r--";
  return e;
}

// What the panel tests read of a session: its fields under its lock, its rows once it is idle.
class PanelTest : public ::testing::Test {
 protected:
  // Returns a copy taken under the lock, so a caller can loop over FileList while a refresh
  // replaces it.
  template <class T>
  T read(T TerminalSession::*field) {
    std::lock_guard lock(s->mu);
    return (*s).*field;
  }
  void waitIdle() {
    ASSERT_TRUE(testing::WaitFor([&] { return !s->isRefreshInFlight(); }));
  }
  // The rows' names, folders with a trailing "/".
  std::vector<std::string> names() {
    // Waiting here lets a caller poll names() after a change without also checking for a running
    // refresh.
    waitIdle();
    std::vector<std::string> out;
    for (const auto& e : read(&TerminalSession::FileList)) {
      out.push_back(e.Name + (e.IsDir ? "/" : ""));
    }
    return out;
  }
  // Does not wait, and gives an empty entry for a missing name, so callers let names() confirm the
  // rows first.
  sftp::FileEntry rowNamed(const std::string& name) {
    for (const auto& e : read(&TerminalSession::FileList)) {
      if (e.Name == name) {
        return e;
      }
    }
    return {};
  }

  std::shared_ptr<TerminalSession> s = NewTerminalSession(localHost());
};

// A session whose listing and status query are stand-ins: each listing waits until the test
// lets it through, so requests can be made while a run is in flight.
class RefreshTest : public PanelTest {
 protected:
  // Binds the hooks to whatever session s holds now. A test that puts another session into s has
  // to call this again.
  void SetUp() override {
    s->testListDir = [this](const std::string&) -> util::Result<std::vector<sftp::FileEntry>> {
      std::unique_lock lock(gateMu);
      ++listings;
      // Wakes listingStarted, which sleeps on the same condition variable.
      gateChanged.notify_all();
      // The wait gives up gateMu while it sleeps, so the test can still change rows, the time or
      // the token count.
      gateChanged.wait(lock, [&] { return released > 0; });
      --released;
      // The failure flag and the rows are read after the gate, so what a test sets before its
      // release decides what this listing returns.
      if (failListing) {
        return util::Fail("列表失败");
      }
      return rows;
    };
    // The status query does not stop at the gate: a probe that finds the directory unchanged ends
    // without a token.
    s->testStatDir = [this](const std::string&) -> util::Result<util::TimePoint> {
      std::lock_guard lock(gateMu);
      return modTime;
    };
    // Captures the shared counter and not the fixture, as this may still be called when the
    // fixture is gone.
    s->OnUpdate = [updates = updates] { ++*updates; };
  }
  void TearDown() override {
    // The hooks use the fixture's mutex and condition variable, so a run held at the gate must get
    // out before these are destroyed. A hundred tokens are more than the held listings need.
    release(100);
    testing::WaitFor([&] { return !s->isRefreshInFlight(); });
  }

  // Lets `n` waiting or future listings finish.
  void release(int n = 1) {
    std::lock_guard lock(gateMu);
    // Tokens add up and are kept: one given before a listing starts lets that listing pass without
    // waiting.
    released += n;
    gateChanged.notify_all();
  }
  // n counts from the start of the test, not from the last call, and a listing counts as soon as
  // it reaches the gate.
  bool listingStarted(int n) {
    std::unique_lock lock(gateMu);
    return gateChanged.wait_for(lock, 5s, [&] { return listings >= n; });
  }
  bool idle() {
    return testing::WaitFor([&] { return !s->isRefreshInFlight(); });
  }
  void setRows(std::vector<sftp::FileEntry> next) {
    std::lock_guard lock(gateMu);
    rows = std::move(next);
  }

  std::mutex gateMu;
  std::condition_variable gateChanged;
  // Changed under gateMu so that waiters see it, and atomic because tests also read it without the
  // lock.
  std::atomic<int> listings = 0;  // counted under gateMu
  int released = 0;               // under gateMu
  std::atomic<bool> failListing = false;
  std::vector<sftp::FileEntry> rows{row("a")};
  // A time far in the past, so an unchanged value proves the rows current. A time of the present
  // second would not.
  util::TimePoint modTime = util::TimePoint(std::chrono::seconds(100));
  // Counted after a run's callbacks, maybe once the test is over: the count outlives the test.
  std::shared_ptr<std::atomic<int>> updates = std::make_shared<std::atomic<int>>(0);
};

TEST_F(RefreshTest, RequestsDuringARunMergeIntoOneRunOfTheHighestPriority) {
  struct Case {
    std::vector<fileRefreshMode> during;
    fileRefreshMode merged;
  };
  const Case cases[] = {
      {{fileRefreshProbe, fileRefreshProbe, fileRefreshProbe}, fileRefreshProbe},
      {{fileRefreshProbe, fileRefreshBackground}, fileRefreshBackground},
      {{fileRefreshBackground, fileRefreshProbe}, fileRefreshBackground},
  };
  for (const auto& c : cases) {
    // Each case starts with a session that knows nothing of the directory. The gate's counters
    // belong to the fixture and are set back by hand below.
    s = NewTerminalSession(localHost());
    SetUp();
    {
      std::lock_guard lock(gateMu);
      listings = 0;
      released = 0;
    }
    // Held at the gate without a token, so the requests that follow all arrive while this run is
    // in flight.
    s->triggerRefresh(fileRefreshBackground);
    ASSERT_TRUE(listingStarted(1));
    std::mutex resultsMu;
    std::vector<std::pair<bool, std::string>> results;
    for (auto mode : c.during) {
      s->triggerRefresh(mode, [&](bool changed, const std::optional<util::Error>& err) {
        std::lock_guard lock(resultsMu);
        results.emplace_back(changed, err ? err->Message() : "");
      });
    }
    // The merged run is a probe only when every request was one: its status query comes first
    // and finds the directory unchanged since the first run, so nothing is listed again.
    release(10);
    ASSERT_TRUE(idle());
    std::lock_guard lock(resultsMu);
    ASSERT_EQ(results.size(), c.during.size());
    // One merged run serves all the waiting requests, so their callbacks must report the same
    // outcome.
    for (const auto& r : results) {
      EXPECT_EQ(r, results.front());
    }
    std::lock_guard gate(gateMu);
    // Three probes merge into a probe that finds the time unchanged, leaving 1 listing. With a
    // background request among them, before or after the probe, the directory is listed a second
    // time.
    EXPECT_EQ(listings, c.merged == fileRefreshProbe ? 1 : 2);
  }
}

TEST_F(RefreshTest, AnExplicitRequestDropsTheQuietResultAndKeepsLoadingUntilItsOwnEnds) {
  s->triggerRefresh(fileRefreshBackground);
  ASSERT_TRUE(listingStarted(1));
  // Asked for while the quiet run stands at the gate. Loading shows at once, although the explicit
  // run has not begun to list.
  s->RefreshFiles();
  EXPECT_TRUE(read(&TerminalSession::FileLoading));
  setRows({row("b")});  // the quiet run already read its inputs; this is the explicit run's
  release();
  // One token was given, so the quiet listing has gone through while the explicit one is held at
  // the gate. The checks below see what the quiet result left behind.
  ASSERT_TRUE(listingStarted(2));
  EXPECT_TRUE(read(&TerminalSession::FileLoading));
  EXPECT_TRUE(read(&TerminalSession::FileList).empty()) << "the quiet result was stale";
  release();
  ASSERT_TRUE(idle());
  EXPECT_FALSE(read(&TerminalSession::FileLoading));
  ASSERT_EQ(read(&TerminalSession::FileList).size(), 1u);
  EXPECT_EQ(read(&TerminalSession::FileList)[0].Name, "b");
}

TEST_F(RefreshTest, AnExplicitRunWithAQuietRunPendingClearsLoadingWhenItEnds) {
  s->RefreshFiles();
  ASSERT_TRUE(listingStarted(1));
  // The reverse order: the quiet request waits behind an explicit run and must not prolong the
  // loading state.
  s->triggerRefresh(fileRefreshBackground);
  release();
  ASSERT_TRUE(listingStarted(2));
  EXPECT_FALSE(read(&TerminalSession::FileLoading));
  // FileLoading speaks for explicit runs, isRefreshInFlight for quiet ones as well, so here the
  // two differ.
  EXPECT_TRUE(s->isRefreshInFlight());
  release();
  ASSERT_TRUE(idle());
}

TEST_F(RefreshTest, AProbeListsOnlyWhenTheDirectoryChanged) {
  s->triggerRefresh(fileRefreshProbe);  // nothing known yet: lists
  release();
  ASSERT_TRUE(idle());
  EXPECT_EQ(listings, 1);
  // The default time point means that no listing has been confirmed yet.
  const auto firstConfirmed = s->lastRefreshTime();
  EXPECT_NE(firstConfirmed, std::chrono::steady_clock::time_point{});
  ASSERT_TRUE(testing::WaitFor([&] { return *updates == 1; }));  // announced after the run
  const int updatesBefore = *updates;

  // Lets the steady clock move on, so the strict comparison below cannot meet two equal times.
  std::this_thread::sleep_for(2ms);
  s->triggerRefresh(fileRefreshProbe);
  // No token is given: a listing started by mistake would stay at the gate and this wait would
  // fail.
  ASSERT_TRUE(idle());
  EXPECT_EQ(listings, 1) << "an unchanged directory is not listed";
  // Finding the directory unchanged confirms the rows as well, so the time moves on although
  // nothing was listed or announced.
  EXPECT_GT(s->lastRefreshTime(), firstConfirmed);
  EXPECT_EQ(*updates, updatesBefore);

  {
    std::lock_guard lock(gateMu);
    // From 100 to 101 seconds: the probe compares this with the time kept from the first run and
    // must list.
    modTime += 1s;
  }
  s->triggerRefresh(fileRefreshProbe);
  release();
  ASSERT_TRUE(idle());
  EXPECT_EQ(listings, 2);

  s->NavigateTo("/d");  // forgets the time: the next probe lists
  release();
  ASSERT_TRUE(idle());
  s->triggerRefresh(fileRefreshProbe);
  ASSERT_TRUE(listingStarted(3));
  release();
  ASSERT_TRUE(idle());
}

TEST_F(RefreshTest, AChangeWhileAListingRunsIsCaughtByTheNextProbe) {
  for (auto mode : {fileRefreshExplicit, fileRefreshBackground}) {
    // Both modes run in one session, so the expected counts are relative to what was listed before
    // this pass.
    const int before = listings;
    s->triggerRefresh(mode);
    ASSERT_TRUE(listingStarted(before + 1));
    {
      std::lock_guard lock(gateMu);
      // The session must not keep a time read after the listing: that one would already include
      // this change, and the next probe would find nothing new while the rows lack the file.
      modTime += 1s;  // a file lands after the listing read the directory
    }
    release();
    ASSERT_TRUE(idle());
    s->triggerRefresh(fileRefreshProbe);
    ASSERT_TRUE(listingStarted(before + 2)) << "the probe saw the newer time and listed again";
    release();
    ASSERT_TRUE(idle());
  }
}

TEST_F(RefreshTest, ADirectoryTimeReadWithinItsOwnSecondStillLetsTheNextProbeList) {
  {
    std::lock_guard lock(gateMu);
    // Times may come in whole seconds, as in version 3 of SFTP, so a second change within the same
    // second leaves the value as it was. A time this fresh cannot vouch for the rows.
    modTime = std::chrono::system_clock::now();  // a change this very second
  }
  s->triggerRefresh(fileRefreshBackground);
  release();
  ASSERT_TRUE(idle());
  // Changes the rows but not modTime, so a probe that trusted the equal time would miss the new
  // file.
  setRows({row("a"), row("b")});  // lands in the same second: the time stays as it was

  s->triggerRefresh(fileRefreshProbe);
  ASSERT_TRUE(listingStarted(2)) << "the time could not prove the rows current";
  release();
  ASSERT_TRUE(idle());
  EXPECT_EQ(read(&TerminalSession::FileList).size(), 2u);
}

TEST_F(RefreshTest, QuietListingsReplaceRowsOnlyWhenTheyDiffer) {
  s->RefreshFiles();
  release();
  ASSERT_TRUE(idle());
  ASSERT_TRUE(testing::WaitFor([&] { return *updates == 1; }));  // announced after the run
  const int afterExplicit = *updates;

  // Callbacks run after the worker has let go of the session: wait for each run's own.
  std::atomic<int> changed = -1;
  // -1 means that no callback has come yet, 0 that the run changed nothing and 1 that it did.
  auto note = [&](bool c, const std::optional<util::Error>&) { changed = c ? 1 : 0; };
  auto outcome = [&] {
    EXPECT_TRUE(testing::WaitFor([&] { return changed != -1; }));
    // Reads the outcome and sets it back to -1 in one step, so the next call waits for the next
    // run.
    return changed.exchange(-1);
  };
  s->triggerRefresh(fileRefreshBackground, note);
  release();
  ASSERT_TRUE(idle());
  // The same rows came back: the callback reports no change and OnUpdate is not called.
  EXPECT_EQ(outcome(), 0);
  EXPECT_EQ(*updates, afterExplicit);

  // The same rows while an error shows: the error goes and that counts as a change.
  failListing = true;
  // An explicit failure is shown to the user, unlike the quiet one at the end of this test.
  s->RefreshFiles();
  release();
  ASSERT_TRUE(idle());
  EXPECT_EQ(read(&TerminalSession::FileError), "列表失败");
  EXPECT_EQ(read(&TerminalSession::FileList).size(), 1u) << "the rows stay under the error";
  failListing = false;
  s->triggerRefresh(fileRefreshBackground, note);
  release();
  ASSERT_TRUE(idle());
  // The rows are equal to those already there, but taking the error off the panel alters what the
  // user sees.
  EXPECT_EQ(outcome(), 1);
  EXPECT_EQ(read(&TerminalSession::FileError), "");

  // A quiet failure shows nothing.
  failListing = true;
  s->triggerRefresh(fileRefreshBackground, note);
  release();
  ASSERT_TRUE(idle());
  EXPECT_EQ(outcome(), 0);
  EXPECT_EQ(read(&TerminalSession::FileError), "");
}

TEST(FilePanel, NewEntryNamesAreCleanedOrRefused) {
  struct Case {
    std::string name;
    std::string result;  // the clean name, or the message
    bool ok;
  };
  // Trimming comes before the checks, so " .. " is refused as "..", and it also removes the
  // full-width space U+3000. The name with a NUL is built with its length, 3, because a plain
  // literal would end after "a".
  const Case cases[] = {
      {"  config.yaml \t", "config.yaml", true},
      {"　报告.txt", "报告.txt", true},
      {"", "请输入文件名称", false},
      {"   ", "请输入文件名称", false},
      {".", "文件名称不能为 . 或 ..", false},
      {" .. ", "文件名称不能为 . 或 ..", false},
      {"a/b", "文件名称不能包含路径分隔符", false},
      {"a\\b", "文件名称不能包含路径分隔符", false},
      {std::string("a\0b", 3), "文件名称包含非法字符", false},
  };
  for (const auto& c : cases) {
    auto got = validateNewEntryName(c.name, "文件名称");
    ASSERT_EQ(got.has_value(), c.ok) << c.name;
    EXPECT_EQ(c.ok ? *got : got.error().Message(), c.result) << c.name;
  }
  // The second argument is the label put into the message, so files and folders share one set of
  // rules.
  EXPECT_EQ(validateNewEntryName("", "目录名称").error().Message(), "请输入目录名称");
}

TEST(FilePanel, ListingsAreEqualOnlyRowByRowInEverythingButTheSizeText) {
  std::vector<sftp::FileEntry> a{row("x"), row("y")};
  auto b = a;
  // SizeHuman is display text, so a difference in it alone must not make the panel replace its
  // rows.
  b[0].SizeHuman = "other";
  EXPECT_TRUE(fileEntriesEqual(a, b));
  // Each change touches one field of the second row, so a comparison that skips a field or stops
  // after the first row is caught. One nanosecond is enough for ModTime to differ.
  for (auto change : std::vector<std::function<void(sftp::FileEntry&)>>{
           [](auto& e) { e.Name = "z"; }, [](auto& e) { e.Path = "/z"; },
           [](auto& e) { e.Size = 2; }, [](auto& e) { e.IsDir = true; },
           [](auto& e) { e.Mode = "-rwx------"; }, [](auto& e) { e.ModTime += 1ns; }}) {
    auto c = a;
    change(c[1]);
    EXPECT_FALSE(fileEntriesEqual(a, c));
  }
  // The same rows in another order or in a smaller number count as a change too.
  EXPECT_FALSE(fileEntriesEqual(a, {a[1], a[0]}));
  EXPECT_FALSE(fileEntriesEqual(a, {a[0]}));
}

// A folder that cannot be listed shows its path, its error and no rows: never the rows of the
// folder left, where a delete would act on them.
void expectFailedNavigationShowsNoRows(TerminalSession& s, const std::string& to) {
  ASSERT_TRUE(testing::WaitFor([&] { return !s.isRefreshInFlight(); }));
  {
    std::lock_guard lock(s.mu);
    // Without rows in the folder left, the empty list at the end would show nothing.
    ASSERT_FALSE(s.FileList.empty()) << "the folder left had rows";
  }
  s.NavigateTo(to);
  ASSERT_TRUE(testing::WaitFor([&] { return !s.isRefreshInFlight(); }));
  std::lock_guard lock(s.mu);
  EXPECT_EQ(s.CurrentDir, to);
  EXPECT_EQ(s.PathInput, to);
  EXPECT_NE(s.FileError, "");
  EXPECT_TRUE(s.FileList.empty());
  // FileListDir names the folder the rows belong to. It must move along even though there are no
  // rows, or the list would still count as that of the old folder.
  EXPECT_EQ(s.FileListDir, to);
}

class LocalPanelTest : public PanelTest {
 protected:
  void SetUp() override {
    root = home.Path() / "work";
    fs::create_directories(root);
    // Leaves the session in an empty folder with its first listing done, so a test's own files
    // show after the next refresh.
    s->NavigateTo(root.string());
    waitIdle();
  }

  testing::TempHome home;
  fs::path root;
};

TEST_F(LocalPanelTest, ListsSortedWithLinksToFoldersAsFoldersAndNavigates) {
  fs::create_directories(root / "Zeta");
  fs::create_directories(root / "alpha");
  testing::WriteBytes(root / "Émile.txt", "x");
  testing::WriteBytes(root / "beta.txt", "xy");
  testing::WriteBytes(root / "éa.txt", "x");
  fs::create_directory_symlink(root / "alpha", root / "link-to-dir");
  fs::create_symlink(root / "missing", root / "dangling");
  s->RefreshFiles();
  // Folders come first, and a link to a folder counts as one while a dangling link counts as a
  // file. Case is ignored: by bytes "Zeta" would come before "alpha" and "Émile.txt" before
  // "éa.txt".
  EXPECT_EQ(names(), (std::vector<std::string>{"alpha/", "link-to-dir/", "Zeta/", "beta.txt",
                                               "dangling", "éa.txt", "Émile.txt"}));

  s->NavigateTo((root / "alpha").string());
  EXPECT_EQ(names(), std::vector<std::string>{});
  EXPECT_FALSE(read(&TerminalSession::FileLoading));
  s->NavigateUp();
  waitIdle();
  EXPECT_EQ(s->currentDir(), root.string());
  s->NavigateTo("/");
  // Called without waiting for the listing of "/": navigating changes the current folder at once.
  // Going up from the root stays at the root.
  s->NavigateUp();
  EXPECT_EQ(s->currentDir(), "/");
  // s belongs to the base class and is built before the temporary home, so the home folder must be
  // looked up when navigating and not when the session is created.
  s->NavigateHome();
  EXPECT_EQ(s->currentDir(), home.Path().string());
  waitIdle();
}

TEST_F(LocalPanelTest, CreatesTrimmedNamesAndNeverTouchesAnExistingOne) {
  // The empty folder argument stands for the panel's current folder. The result carries the
  // trimmed name and the full path made from it.
  auto file = s->createEmptyFileRaw("", "  notes.txt ");
  ASSERT_TRUE(file) << file.error().Message();
  EXPECT_EQ(file->fullPath, (root / "notes.txt").string());
  EXPECT_EQ(file->cleanName, "notes.txt");
  EXPECT_EQ(fs::file_size(root / "notes.txt"), 0u);
  EXPECT_EQ(fs::status(root / "notes.txt").permissions() & fs::perms::owner_write,
            fs::perms::owner_write);
  auto dir = s->createDirRaw(root.string(), "scripts");
  ASSERT_TRUE(dir) << dir.error().Message();
  EXPECT_TRUE(fs::is_directory(root / "scripts"));

  testing::WriteBytes(root / "keep.txt", "content");
  // A file in the way blocks a new folder as well as a new file, and its content must survive both
  // attempts.
  for (bool directory : {false, true}) {
    auto again =
        directory ? s->createDirRaw("", "keep.txt") : s->createEmptyFileRaw("", "keep.txt");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().Message(), "同名文件或目录已存在: keep.txt");
  }
  // A plain existence check follows the link and finds nothing, and creating a file through the
  // link would make "nowhere". The link's own name has to count as taken.
  fs::create_symlink(root / "nowhere", root / "dangling");
  EXPECT_EQ(s->createEmptyFileRaw("", "dangling").error().Message(),
            "同名文件或目录已存在: dangling");
  EXPECT_FALSE(fs::exists(root / "nowhere"));
  EXPECT_EQ(testing::ReadBytes(root / "keep.txt"), "content");
  EXPECT_EQ(s->createDirRaw("", "a/b").error().Message(), "目录名称不能包含路径分隔符");

  // Takes the full path returned by the creation, lists the folder again and selects the new file.
  s->applyCreatedFileState(file->fullPath);
  EXPECT_EQ(names(), (std::vector<std::string>{"scripts/", "dangling", "keep.txt", "notes.txt"}));
  std::lock_guard lock(s->mu);
  EXPECT_EQ(s->selectedPath, file->fullPath);
}

TEST_F(LocalPanelTest, DeletingAFolderRemovesItsLinksButNotWhatTheyPointTo) {
  const fs::path outside = home.Path() / "outside";
  fs::create_directories(outside);
  testing::WriteBytes(outside / "precious.txt", "keep me");
  fs::create_directories(root / "tree" / "inner");
  testing::WriteBytes(root / "tree" / "inner" / "f.txt", "x");
  fs::create_directory_symlink(outside, root / "tree" / "inner" / "link");
  testing::WriteBytes(root / "single.txt", "x");
  s->RefreshFiles();
  ASSERT_EQ(names().size(), 2u);

  std::vector<sftp::FileEntry> rows;
  {
    std::lock_guard lock(s->mu);
    // Deleting starts refreshes that replace FileList, so the loop below runs over a copy taken
    // under the lock.
    rows = s->FileList;
  }
  for (const auto& r : rows) {
    s->DeleteEntry(r);
  }
  ASSERT_TRUE(testing::WaitFor([&] { return names().empty(); }));
  EXPECT_EQ(testing::ReadBytes(outside / "precious.txt"), "keep me");
}

TEST_F(LocalPanelTest, AFolderThatCannotBeListedShowsNoRowsOfTheFolderLeft) {
  testing::WriteBytes(root / "here.txt", "x");
  s->RefreshFiles();
  expectFailedNavigationShowsNoRows(*s, (root / "missing").string());

  // Permission bits do not keep root from reading a folder, so the second half would find it
  // listable.
  if (::geteuid() == 0) {
    GTEST_SKIP() << "every folder can be read by root";
  }
  fs::create_directories(root / "closed");
  fs::permissions(root / "closed", fs::perms::none);
  // Back to a folder that has rows, which the check below needs as its starting point.
  s->NavigateTo(root.string());
  expectFailedNavigationShowsNoRows(*s, (root / "closed").string());
  // Gives the access back, so the cleanup of the temporary home can open the folder.
  fs::permissions(root / "closed", fs::perms::owner_all);
}

TEST(LocalFiles, ParentsStopAtTheRoot) {
  struct Case {
    std::string path, parent;
  };
  // The root is its own parent, and a trailing slash adds no level: "/a/b/" gives "/a", just as
  // "/a/b" does.
  for (const auto& c :
       std::vector<Case>{{"/", "/"}, {"/a", "/"}, {"/a/b", "/a"}, {"/a/b/", "/a"}}) {
    EXPECT_EQ(local_files::Parent(c.path), c.parent) << c.path;
  }
}

class RemotePanelTest : public PanelTest {
 protected:
  void SetUp() override {
    // Ignored so that a write to a closed connection returns an error and does not end the test
    // program.
    std::signal(SIGPIPE, SIG_IGN);
    ASSERT_TRUE(server.Started());
    s = testing::ConnectedSession(server, dir.Path(), "id_panel");
    ASSERT_TRUE(s->isConnected());
    remote = dir.Path() / "remote";
    fs::create_directories(remote);
    s->NavigateTo(remote.string());
    waitIdle();
  }
  // The count covers the session's uploads and downloads together. An ended task may also have
  // failed, so callers compare the files afterwards.
  bool tasksDone(size_t count) {
    std::shared_ptr<transfer::Manager> manager;
    {
      std::lock_guard lock(s->mu);
      manager = s->TransferMgr;
    }
    auto tasks = manager->GetTasks();
    if (tasks.size() < count) {
      return false;
    }
    for (const auto& t : tasks) {
      std::shared_lock lock(t->mu);
      if (t->Status == transfer::StatusWaiting || t->Status == transfer::StatusRunning) {
        return false;
      }
    }
    return true;
  }

  testing::SshServer server;
  testing::TempDir dir;
  testing::TempHome home;
  fs::path remote;
};

TEST_F(RemotePanelTest, CreatesDeletesAndNavigatesOverSftp) {
  ASSERT_TRUE(s->createEmptyFileRaw("", " new.txt "));
  ASSERT_TRUE(s->createDirRaw("", "folder"));
  testing::WriteBytes(remote / "folder" / "inside.txt", "x");
  // The name is taken whichever kind of entry holds it: a folder blocks a file here, and a file
  // blocks a folder in the next line.
  EXPECT_EQ(s->createEmptyFileRaw("", "folder").error().Message(), "同名文件或目录已存在: folder");
  EXPECT_EQ(s->createDirRaw("", "new.txt").error().Message(), "同名文件或目录已存在: new.txt");
  s->RefreshFiles();
  EXPECT_EQ(names(), (std::vector<std::string>{"folder/", "new.txt"}));

  s->DeleteEntry(rowNamed("new.txt"));
  ASSERT_TRUE(testing::WaitFor([&] { return names().size() == 1; }));
  EXPECT_EQ(names(), std::vector<std::string>{"folder/"});
  EXPECT_TRUE(fs::exists(remote / "folder" / "inside.txt"));

  s->NavigateTo((remote / "folder").string());
  EXPECT_EQ(names(), std::vector<std::string>{"inside.txt"});
  s->NavigateUp();
  waitIdle();
  EXPECT_EQ(s->currentDir(), remote.string());
}

TEST_F(RemotePanelTest, AFolderThatCannotBeListedShowsNoRowsOfTheFolderLeft) {
  testing::WriteBytes(remote / "here.txt", "x");
  s->RefreshFiles();
  expectFailedNavigationShowsNoRows(*s, (remote / "missing").string());

  // The second half needs a login with fewer rights than root, as root could list any folder.
  if (!testing::SshServer::HasPasswordAccount()) {
    GTEST_SKIP() << "a folder the login cannot read needs the password account of a root run";
  }
  // Copying the host keeps the address and port of the test server; only the login is exchanged.
  auto host = std::make_shared<model::Host>(*s->Host);
  host->Username = testing::SshServer::kPasswordUser;
  host->AuthType = model::auth_type::Password;
  host->Password = testing::SshServer::kPassword;
  auto other = NewTerminalSession(host);
  other->dialOptions = ssh::testing::trustingOptions(server, dir.Path());
  other->Start();
  ASSERT_TRUE(testing::WaitFor([&] { return other->isConnected(); }, 30s));
  // Gives the panel the rows of "/" first, because the check starts from a folder that is not
  // empty.
  other->NavigateTo("/");
  expectFailedNavigationShowsNoRows(*other, "/root");
  other->Disconnect();
}

TEST_F(RemotePanelTest, HomeIsGuessedFromTheUserName) {
  struct Case {
    std::string user, home;
  };
  for (const auto& c : std::vector<Case>{{"root", "/root"}, {"alice", "/home/alice"}, {"", "/"}}) {
    auto host = std::make_shared<model::Host>(*s->Host);
    host->Username = c.user;
    auto other = NewTerminalSession(host);
    // The session is not started, so no server can be asked: root gives /root, another name /home/
    // plus that name, and an empty one "/".
    other->NavigateHome();
    EXPECT_EQ(other->currentDir(), c.home);
    // Lets the refresh started by NavigateHome end before the session is dropped.
    testing::WaitFor([&] { return !other->isRefreshInFlight(); });
  }
}

TEST_F(RemotePanelTest, UploadsRefreshThePanelAndDownloadsLandInTheDownloadFolder) {
  const fs::path local = home.Path() / "up";
  fs::create_directories(local);
  testing::WriteBytes(local / "one.txt", "first");
  testing::WriteBytes(local / "two.txt", "second");
  s->UploadLocalPaths(
      {(local / "one.txt").string(), " " + (local / "two.txt").string() + " ", "  "}, "");
  // Three paths go in and two files arrive: the spaces around the second are trimmed and the blank
  // third is left out.
  ASSERT_TRUE(testing::WaitFor([&] { return names().size() == 2; }));
  {
    std::lock_guard lock(s->mu);
    EXPECT_TRUE(s->ShowTransfer);
  }
  EXPECT_EQ(testing::ReadBytes(remote / "two.txt"), "second");

  s->DownloadEntry(rowNamed("one.txt"));
  // Two uploads and this download make 3 tasks; the second download below makes 4.
  ASSERT_TRUE(testing::WaitFor([&] { return tasksDone(3); }));
  EXPECT_EQ(testing::ReadBytes(home.Path() / "Downloads" / "one.txt"), "first");

  // A download folder the desktop names is used instead.
  fs::create_directories(home.Path() / ".config");
  // Written while the session is running, after a download has already gone to ~/Downloads, so the
  // setting has to be read anew for a download. $HOME in it is expanded to the temporary home.
  testing::WriteBytes(home.Path() / ".config" / "user-dirs.dirs",
                      "# comment\nXDG_DOWNLOAD_DIR=\"$HOME/下载\"\n");
  s->DownloadEntry(rowNamed("two.txt"));
  ASSERT_TRUE(testing::WaitFor([&] { return tasksDone(4); }));
  EXPECT_EQ(testing::ReadBytes(home.Path() / "下载" / "two.txt"), "second");
}

}  // namespace
}  // namespace corvane::session
