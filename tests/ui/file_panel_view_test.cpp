#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "core/ssh/ssh_test_support.h"
#include "headless_view.h"
#include "session/local_files.h"
#include "session/remote_session_support.h"
#include "support/own_resources.h"
#include "support/sshd.h"
#include "support/temp_home.h"
#include "toolkit/layout.h"
#include "ui/file_explorer.h"
#include "ui/session_view.h"
#include "ui/transfer_drawer.h"

namespace corvane::ui {
namespace {

namespace fs = std::filesystem;
using toolkit::Key;

// The main view with a local terminal in the temp HOME and the sidebar's file tab showing its
// panel.
class FilePanelView : public HeadlessView {
 protected:
  std::shared_ptr<session::TerminalSession> openLocal() {
    view->openLocalTerminal();
    auto s = view->tabs.back().Session;
    // Connected, listed, and the shell's prompt shown: later output would be the test's doing.
    EXPECT_TRUE(settleUntil(
        [&] { return s->isConnected() && !s->isRefreshInFlight() && !screen(*s).empty(); }));
    view->sidebarTab = 1;
    driver.Settle();
    return s;
  }
  std::string screen(session::TerminalSession& s) {
    std::lock_guard lock(s.mu);
    return s.Term ? s.Term->ScreenText() : std::string();
  }
  bool shows(std::string_view text) {
    return settleUntil([&] { return driver.FindText(text).has_value(); });
  }
};

TEST_F(FilePanelView, WithoutASessionThePanelLeadsBackToTheHostList) {
  view->sidebarTab = 1;
  driver.Settle();
  EXPECT_TRUE(driver.FindText("暂无活跃终端连接"));
  ASSERT_TRUE(driver.ClickText("前往主机列表"));
  EXPECT_EQ(view->sidebarTab, 0);
}

TEST_F(FilePanelView, HiddenEntriesAreFilteredWithHintsAndTheSettingIsKept) {
  const fs::path dir = home.Path() / "work";
  fs::create_directories(dir);
  testing::WriteBytes(dir / ".profile-x", "x");
  auto s = openLocal();
  s->NavigateTo(dir.string());
  ASSERT_TRUE(shows("当前仅含隐藏文件"));
  EXPECT_TRUE(driver.FindText("可在「偏好设置 - 文件」或右键菜单中开启显示"));
  EXPECT_FALSE(driver.FindText("目录为空"));

  driver.RightClick(driver.FindText("当前仅含隐藏文件")->Center());
  for (const char* absent : {"上传文件到当前目录...", "上传文件夹到当前目录..."}) {
    EXPECT_FALSE(driver.FindText(absent)) << absent;
  }
  ASSERT_TRUE(driver.ClickText("显示隐藏文件"));
  ASSERT_TRUE(shows(".profile-x"));
  EXPECT_EQ(app->Store->GetSetting("show_hidden_files", ""), "true");

  fs::remove(dir / ".profile-x");
  s->RefreshFiles();
  ASSERT_TRUE(shows("目录为空"));
}

TEST_F(FilePanelView, RowsSelectOpenFoldersAndOfferTheirOwnMenus) {
  fs::create_directories(home.Path() / "projects" / "inner");
  testing::WriteBytes(home.Path() / "notes.txt", "hello");
  auto s = openLocal();
  ASSERT_TRUE(shows("notes.txt"));
  EXPECT_TRUE(driver.FindText("5 B"));

  driver.Click(driver.FindText("notes.txt")->Center());
  {
    std::lock_guard lock(s->mu);
    EXPECT_EQ(s->selectedPath, (home.Path() / "notes.txt").string());
  }
  driver.RightClick(driver.FindText("notes.txt")->Center());
  EXPECT_TRUE(driver.FindText("编辑文件"));
  EXPECT_TRUE(driver.FindText("删除"));
  EXPECT_FALSE(driver.FindText("下载到本地 (~/Downloads)")) << "a local session downloads nothing";
  EXPECT_FALSE(driver.FindText("进入目录"));
  ASSERT_TRUE(driver.ClickText("快捷导航"));
  ASSERT_FALSE(driver.FindText("编辑文件"));

  driver.RightClick(driver.FindText("projects")->Center());
  EXPECT_TRUE(driver.FindText("进入目录"));
  EXPECT_FALSE(driver.FindText("编辑文件"));
  EXPECT_FALSE(driver.FindText("上传文件到此目录..."));
  ASSERT_TRUE(driver.ClickText("快捷导航"));

  driver.DoubleClick(driver.FindText("projects")->Center());
  ASSERT_TRUE(shows("inner"));
  EXPECT_EQ(s->currentDir(), (home.Path() / "projects").string());
  ASSERT_TRUE(driver.ClickOn("files_up"));
  ASSERT_TRUE(shows("notes.txt"));
}

TEST_F(FilePanelView, APathBoxOfBlanksGoesNowhereAndAFolderPathNavigates) {
  fs::create_directories(home.Path() / "deep" / "er");
  auto s = openLocal();
  const std::string before = screen(*s);
  const std::string start = s->currentDir();
  typeInto("file_path_input", "");
  driver.Press(Key::A, toolkit::ModCtrl);
  driver.Type("   ");
  driver.Press(Key::Enter);
  driver.Settle();
  EXPECT_EQ(s->currentDir(), start);

  ASSERT_TRUE(driver.ClickOn("file_path_input"));
  driver.Press(Key::A, toolkit::ModCtrl);
  driver.Type(" " + (home.Path() / "deep").string() + " ");
  driver.Press(Key::Enter);
  ASSERT_TRUE(shows("er"));
  EXPECT_EQ(s->currentDir(), (home.Path() / "deep").string());
  // A path that cannot be listed shows why, and none of the rows of the folder left.
  const std::string missing = (home.Path() / "missing").string();
  ASSERT_TRUE(driver.ClickOn("file_path_input"));
  driver.Press(Key::A, toolkit::ModCtrl);
  driver.Type(missing);
  driver.Press(Key::Enter);
  ASSERT_TRUE(shows("错误: open " + missing + ": No such file or directory"));
  EXPECT_FALSE(driver.FindText("er"));
  EXPECT_FALSE(driver.FindText("目录为空")) << "unknown, not empty";

  // The keys were the path box's: the shell beside it saw none of them.
  driver.Wait(0.3);
  EXPECT_EQ(screen(*s), before);
}

TEST_F(FilePanelView, APathNamingAFileOpensItsFolderWithTheFileSelected) {
  fs::create_directories(home.Path() / "docs");
  testing::WriteBytes(home.Path() / "docs" / "report.txt", "x");
  fs::create_symlink(home.Path() / "docs" / "report.txt", home.Path() / "link-to-report");
  auto s = openLocal();
  struct Case {
    fs::path typed, folder, selected;
  };
  const Case cases[] = {
      {home.Path() / "docs" / "report.txt", home.Path() / "docs",
       home.Path() / "docs" / "report.txt"},
      {home.Path() / "link-to-report", home.Path(), home.Path() / "link-to-report"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_TRUE(driver.ClickOn("file_path_input"));
    driver.Press(Key::A, toolkit::ModCtrl);
    driver.Type(c.typed.string());
    driver.Press(Key::Enter);
    ASSERT_TRUE(settleUntil([&] {
      std::lock_guard lock(s->mu);
      return s->CurrentDir == c.folder.string() && s->FileListDir == c.folder.string();
    }));
    EXPECT_TRUE(shows(c.selected.filename().string()));
    for (const std::string& text : driver.Texts()) {
      EXPECT_FALSE(text.starts_with("错误:")) << text;
    }
    std::lock_guard lock(s->mu);
    EXPECT_EQ(s->PathInput, c.folder.string());
    EXPECT_EQ(s->selectedPath, c.selected.string());
  }
}

TEST_F(FilePanelView, RowsOfTheFolderLeftGoAtOnceAndEachRowIsDrawnFromItsListing) {
  fs::create_directories(home.Path() / "next" / "inside");
  testing::WriteBytes(home.Path() / "notes.txt", "x");
  auto s = openLocal();
  ASSERT_TRUE(shows("notes.txt"));

  // The next folder's listing is held back: its path shows with none of the old rows.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  {
    std::lock_guard lock(s->mu);
    s->testListDir = [released](const std::string& dir) {
      released.wait();
      // The listing says "inside" is a file: the row must take the listing's word for it
      // rather than asking the disk while it is drawn.
      auto rows = session::local_files::List(dir);
      for (auto& row : *rows) {
        row.IsDir = false;
      }
      return rows;
    };
  }
  s->NavigateTo((home.Path() / "next").string());
  driver.Step();
  EXPECT_FALSE(driver.FindText("notes.txt"));
  EXPECT_FALSE(driver.FindText("目录为空")) << "still loading";
  release.set_value();
  ASSERT_TRUE(shows("inside"));
  driver.RightClick(driver.FindText("inside")->Center());
  EXPECT_TRUE(driver.FindText("编辑文件"));
  EXPECT_FALSE(driver.FindText("进入目录"));
}

TEST_F(FilePanelView, ALongNameIsCutInsideTheSidebarAndShownWholeInItsTooltip) {
  const std::string name = "一个很长很长的文件名_" + std::string(150, 'x') + ".log";
  testing::WriteBytes(home.Path() / name, "x");
  const std::string key = (home.Path() / name).string();
  openLocal();
  ASSERT_TRUE(settleUntil([&] { return driver.Find(key).has_value(); }));
  const toolkit::Rect row = *driver.Find(key);
  for (std::string_view key : {"files_refresh", "file_path_input", "file-list-scroll"}) {
    SCOPED_TRACE(key);
    auto at = driver.Find(key);
    ASSERT_TRUE(at);
    EXPECT_LE(at->max.x, view->sidebarWidth);
  }
  EXPECT_LE(row.max.x, view->sidebarWidth);
  EXPECT_FALSE(driver.FindText(name)) << "cut short";
  driver.MoveMouse(row.Center());
  EXPECT_TRUE(shows(name)) << "whole in the tooltip";
}

TEST_F(FilePanelView, TheNewEntryDialogCreatesSelectsAndGivesTheKeyboardBack) {
  auto s = openLocal();
  const std::string before = screen(*s);
  view->openCreateEntryModal(s, true);
  driver.Step();
  driver.Settle();
  EXPECT_TRUE(driver.FindText("新建目录"));
  EXPECT_TRUE(driver.FindText("将在当前目录 " + s->currentDir() + " 下创建目录"));

  driver.Press(Key::Enter);  // empty
  ASSERT_TRUE(shows("请输入目录名称"));
  typeInto("create-file-name-input", "x");
  driver.Step();
  EXPECT_FALSE(driver.FindText("请输入目录名称")) << "typing clears the error";

  testing::WriteBytes(home.Path() / "x", "taken");
  ASSERT_TRUE(driver.ClickText("创建"));
  ASSERT_TRUE(shows("同名文件或目录已存在: x"));
  EXPECT_TRUE(view->createEntry.createFileModalOpen);

  ASSERT_TRUE(driver.ClickOn("create-file-name-input"));
  driver.Press(Key::A, toolkit::ModCtrl);
  driver.Type(" scripts ");
  driver.Settle();
  ASSERT_TRUE(driver.ClickText("创建"));
  ASSERT_TRUE(settleUntil([&] { return !view->createEntry.createFileModalOpen; }));
  EXPECT_TRUE(fs::is_directory(home.Path() / "scripts"));
  ASSERT_TRUE(shows("scripts"));
  {
    std::lock_guard lock(s->mu);
    EXPECT_EQ(s->selectedPath, (home.Path() / "scripts").string());
  }
  // None of the dialog's keys reached the shell behind it.
  driver.Settle();
  EXPECT_EQ(screen(*s), before);
}

TEST_F(FilePanelView, AResultArrivingAfterCancelIsDropped) {
  auto s = openLocal();
  view->openCreateEntryModal(s, false);
  driver.Step();
  driver.Settle();
  driver.Type("late.txt");
  view->submitCreateFile();
  view->submitCreateFile();  // busy: starts nothing
  EXPECT_TRUE(view->createEntry.createFileBusy);
  view->closeCreateFileModal();
  // The file is made all the same; its result, if it came only after the cancel (a quick one
  // comes before, and goes with the dialog), is dropped by the next frame.
  ASSERT_TRUE(testing::WaitFor([&] { return fs::exists(home.Path() / "late.txt"); }))
      << "made, and listed at the next refresh";
  testing::WaitFor(
      [&] {
        std::lock_guard lock(view->createEntry.slot->createFileMu);
        return view->createEntry.slot->createFilePendingResult.has_value();
      },
      std::chrono::seconds(1));
  driver.Settle();
  EXPECT_FALSE(view->createEntry.createFileModalOpen);
}

TEST_F(FilePanelView, ThePanelOnScreenFollowsTheDiskUntilAutomaticRefreshIsTurnedOff) {
  const fs::path dir = home.Path() / "watched";
  fs::create_directories(dir);
  auto s = openLocal();
  s->NavigateTo(dir.string());
  ASSERT_TRUE(shows("目录为空"));
  ASSERT_TRUE(testing::WaitFor([&] { return testing::WatchesDirectory(dir); }))
      << "the watch is set up on a thread of its own";
  testing::WriteBytes(dir / "made-elsewhere.txt", "x");
  ASSERT_TRUE(shows("made-elsewhere.txt")) << "listed without a refresh being asked for";

  view->setAutoRefreshFiles(false);
  testing::WriteBytes(dir / "unseen.txt", "x");
  // Past the watch's debounce, and past the cooldown within which turning it back on would
  // count the panel as fresh.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  driver.Settle();
  EXPECT_FALSE(driver.FindText("unseen.txt"));
  view->setAutoRefreshFiles(true);  // turning it back on catches up at once
  EXPECT_TRUE(shows("unseen.txt"));
}

// The drawer alone over made-up tasks, so every state can be shown at once.
class Drawer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(LoadIcons()); }

  std::shared_ptr<transfer::Task> task(std::string status, std::string type = "上传") {
    auto t = std::make_shared<transfer::Task>();
    t->ID = "task-" + std::to_string(tasks.size());
    t->Type = std::move(type);
    t->FileName = "file-" + std::to_string(tasks.size()) + ".bin";
    t->Status = std::move(status);
    tasks.insert(tasks.begin(), t);
    return t;
  }
  void show() {
    driver.SetContent([this](toolkit::Frame& f) {
      toolkit::Column(
          f, {.grow = 1, .align = toolkit::Align::Stretch}, [&](const toolkit::Element&) {
            toolkit::Spacer(f);
            renderTransferDrawer(f, theme, *session, tasks,
                                 {.cancel = [this](const std::string& id) { cancelled = id; },
                                  .remove = [this](const std::string& id) { removed = id; },
                                  .clearCompleted = [this] { ++clears; }});
          });
    });
    driver.Step();
    driver.Settle();
  }

  std::shared_ptr<session::TerminalSession> session =
      session::NewTerminalSession(std::make_shared<model::Host>());
  std::vector<std::shared_ptr<transfer::Task>> tasks;
  std::string cancelled;
  std::string removed;
  int clears = 0;
  toolkit::Theme theme;
  toolkit::FrameDriver driver{{800, 400}};
};

TEST_F(Drawer, ItsHeightFollowsTheTasksUpToFour) {
  show();
  EXPECT_EQ(driver.Find("transfer_drawer")->Height(), 57);
  EXPECT_TRUE(driver.FindText("暂无传输任务"));
  EXPECT_TRUE(driver.FindText("(0)"));
  task(std::string(transfer::StatusCompleted));
  show();
  EXPECT_EQ(driver.Find("transfer_drawer")->Height(), 57);
  for (int i = 0; i < 5; ++i) {
    task(std::string(transfer::StatusWaiting));
  }
  show();
  EXPECT_EQ(driver.Find("transfer_drawer")->Height(), 141);
  EXPECT_TRUE(driver.FindText("(6)"));
}

TEST_F(Drawer, EachStateSaysWhatItIsAndOnlyUnfinishedTasksCancel) {
  auto failed = task(std::string(transfer::StatusFailed), "下载");
  failed->ErrorMsg = "传输队列已满";
  auto stopped = task(std::string(transfer::StatusCancelled));
  auto running = task(std::string(transfer::StatusRunning));
  running->Percent = 42.25f;
  running->SpeedHuman = "1.5 MB/s";
  task(std::string(transfer::StatusRunning));  // no speed sample yet
  auto folder = task(std::string(transfer::StatusRunning));
  folder->IsFolder = true;
  folder->FileCount = 10;
  folder->FilesDone = 3;
  folder->Percent = 30;
  folder->SpeedHuman = "2.0 MB/s";
  show();
  EXPECT_TRUE(driver.FindText("失败: 传输队列已满"));
  EXPECT_TRUE(driver.FindText("已取消"));
  EXPECT_TRUE(driver.FindText("42.2% (1.5 MB/s)"));
  EXPECT_TRUE(driver.FindText("0.0% (0 B/s)"));
  EXPECT_TRUE(driver.FindText("file-4.bin/"));
  EXPECT_TRUE(driver.FindText("30.0% (2.0 MB/s) 3/10"));
  EXPECT_EQ(driver.FindTexts("取消").size(), 3u) << "only the three running tasks";
  ASSERT_TRUE(driver.ClickOn("cancel_" + running->ID));
  EXPECT_EQ(cancelled, running->ID);
  EXPECT_EQ(driver.FindTexts("移除").size(), 2u) << "the failed and the cancelled task";
  ASSERT_TRUE(driver.ClickOn("remove_" + stopped->ID));
  EXPECT_EQ(removed, stopped->ID);
  EXPECT_FALSE(driver.FindText("清除已完成")) << "nothing completed yet";
  task(std::string(transfer::StatusCompleted));
  show();
  ASSERT_TRUE(driver.ClickText("清除已完成"));
  EXPECT_EQ(clears, 1);

  ASSERT_TRUE(driver.ClickOn("transfer_drawer_collapse"));
  std::lock_guard lock(session->mu);
  EXPECT_FALSE(session->ShowTransfer);
}

// A connected remote session's explorer beside its terminal, over the test sshd.
class RemoteExplorer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(LoadIcons()); }

  void SetUp() override {
    ASSERT_TRUE(server.Started());
    s = testing::ConnectedSession(server, dir.Path(), "id_explorer");
    ASSERT_TRUE(s->isConnected());
    remote = dir.Path() / "remote";
    fs::create_directories(remote);
    s->NavigateTo(remote.string());
    driver.SetContent([this](toolkit::Frame& f) {
      toolkit::Row(f, {.grow = 1, .align = toolkit::Align::Stretch}, [&](const toolkit::Element&) {
        toolkit::Column(
            f, {.width = 260, .align = toolkit::Align::Stretch},
            [&](const toolkit::Element&) { RenderSidebarFileExplorer(f, theme, *s, {}); });
        toolkit::Column(f, {.grow = 1, .align = toolkit::Align::Stretch},
                        [&](const toolkit::Element&) { RenderSession(f, theme, *s, {}); });
      });
    });
    driver.Step();
  }
  void TearDown() override { s->Disconnect(); }

  bool shows(std::string_view text) {
    return testing::SettleUntil(driver, [&] { return driver.FindText(text).has_value(); });
  }
  // The drawer names a running upload too, so only the listing tells that it landed.
  bool listed(std::string_view name) {
    return testing::SettleUntil(driver, [&] {
      std::lock_guard lock(s->mu);
      return std::ranges::any_of(s->FileList, [&](const auto& e) { return e.Name == name; });
    });
  }

  testing::SshServer server;
  testing::TempDir dir;
  testing::TempDir local;
  fs::path remote;
  std::shared_ptr<session::TerminalSession> s;
  toolkit::Theme theme;
  toolkit::FrameDriver driver{{1000, 600}};
};

TEST_F(RemoteExplorer, OffersUploadsAndTakesFilesDroppedOnThePanelOrTheTerminal) {
  fs::create_directories(remote / "folder");
  s->RefreshFiles();
  ASSERT_TRUE(shows("folder"));
  EXPECT_TRUE(driver.Find("files_upload"));
  driver.RightClick(driver.FindText("folder")->Center());
  for (const char* item : {"进入目录", "上传文件到此目录...", "上传文件夹到此目录..."}) {
    EXPECT_TRUE(driver.FindText(item)) << item;
  }
  ASSERT_TRUE(driver.ClickText("刷新列表"));

  testing::WriteBytes(local.Path() / "on-panel.txt", "panel");
  testing::WriteBytes(local.Path() / "on-terminal.txt", "terminal");
  driver.DropFiles(driver.FindText("folder")->Center(), {(local.Path() / "on-panel.txt").string()});
  ASSERT_TRUE(listed("on-panel.txt"));
  driver.DropFiles({700, 300}, {(local.Path() / "on-terminal.txt").string()});
  ASSERT_TRUE(listed("on-terminal.txt"));
  EXPECT_EQ(testing::ReadBytes(remote / "on-terminal.txt"), "terminal");
  EXPECT_TRUE(shows("传输队列")) << "the drawer opens";

  driver.RightClick(driver.FindText("on-panel.txt")->Center());
  EXPECT_TRUE(driver.FindText("下载到本地 (~/Downloads)"));
}

}  // namespace
}  // namespace corvane::ui
