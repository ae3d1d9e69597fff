/*
 * Quits a view that has tabs open, builds another over the same `app`, and compares what was on
 * screen before with what comes back. `SetUp` prepares a running SSH server and a host that points
 * to it, so each view test can open real sessions. `restart()` sits between the two halves of a
 * test and replaces `view`, so sessions and editors have to be fetched again through `view->tabs`
 * afterwards. The last test needs no view: it checks the text form of a kept workspace by itself.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/ssh/ssh_test_support.h"
#include "session/local_programs.h"
#include "support/sshd.h"
#include "ui/headless_view.h"
#include "ui/workspace_memory.h"

namespace corvane::ui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A workspace of an SSH tab, a local terminal and an editor, quit and started again.
class WorkspaceRestore : public HeadlessView {
 protected:
  // The base runs first because `home` and `app` are used right after it. The server's line goes
  // into `known_hosts` before any test connects.
  void SetUp() override {
    HeadlessView::SetUp();
    ASSERT_TRUE(server.Started());
    fs::create_directories(home.DataDir());
    std::ofstream(home.DataDir() / "known_hosts") << server.KnownHostsLine() << "\n";
    auto host =
        ssh::testing::keyHost(server, server.MakeUserKey("id_restore", "ed25519", false, ""));
    host->ID = "srv-restore";
    host->Name = "构建服务器";
    // Appended last on purpose: the test opens this host with `Hosts.back()` and deletes it with
    // `pop_back()`.
    app->Hosts.push_back(host);
  }

  // Quits as the program does and starts a new view over the same data.
  void restart() {
    // The old view must quit while it still holds its tabs. `app` outlives the swap, so a change
    // to its hosts between two restarts is what the new view sees.
    view->Quit();
    view = NewAppView(app.get());
    view->AttachWindow(&driver.Window());
    view->RestoreWorkspace();
    driver.Step();
  }

  std::vector<std::pair<WorkspaceTabType, std::string>> shape() const {
    std::vector<std::pair<WorkspaceTabType, std::string>> out;
    for (const WorkspaceTab& tab : view->tabs) {
      out.emplace_back(tab.Type, tab.Title);
    }
    return out;
  }

  // Does no range check: the caller must know that the tab exists.
  std::shared_ptr<session::TerminalSession> sessionOf(int tab) const {
    return view->tabs[static_cast<size_t>(tab)].Session;
  }

  testing::SshServer server;
  testing::TempDir place;
};

TEST_F(WorkspaceRestore, TabsTitlesPanesAndDirectoriesComeBackAndADeletedHostIsSkipped) {
  view->openHostSession(app->Hosts.back());
  ASSERT_TRUE(settleUntil([&] { return sessionOf(1)->isConnected(); }));
  const fs::path notes = place.Path() / "notes.txt";
  // Written straight to disk, because the test server runs on this machine and the editor can open
  // the same path through the session.
  testing::WriteBytes(notes, "kept on the server\n");
  sftp::FileEntry entry;
  entry.Name = "notes.txt";
  entry.Path = notes.string();
  view->openFileInEditor(sessionOf(1), entry);

  view->openNewLocalTerminal();
  const int local = view->activeTabIndex;
  ASSERT_TRUE(settleUntil([&] { return sessionOf(local)->isConnected(); }));
  driver.Type("cd " + place.Path().string());
  driver.Press(toolkit::Key::Enter);
  // The shell runs `cd` in its own time. Quitting before it has done so could keep the earlier
  // directory.
  ASSERT_TRUE(settleUntil(
      [&] { return session::TerminalWorkingDir(*sessionOf(local)) == place.Path().string(); }));
  view->tabs[static_cast<size_t>(local)].Title = "本机构建";
  view->tabs[static_cast<size_t>(local)].CustomTitle = true;

  view->SetLayoutMode(LayoutSplit2);
  // -1 marks an empty pane. Pane 1 holds `local`, so the active pane and the active tab set below
  // agree.
  view->paneTabIndices = {1, local, -1, -1};
  view->activePaneIndex = 1;
  view->activeTabIndex = local;
  const auto before = shape();
  const auto panes = view->paneTabIndices;

  restart();
  EXPECT_EQ(shape(), before);
  EXPECT_EQ(view->layoutMode, LayoutSplit2);
  EXPECT_EQ(view->paneTabIndices, panes);
  EXPECT_EQ(view->activeTabIndex, local);
  ASSERT_TRUE(settleUntil([&] { return sessionOf(1)->isConnected(); })) << "SSH tabs reconnect";
  EXPECT_EQ(sessionOf(2), sessionOf(1)) << "the editor's file is read through its host's tab";
  EXPECT_NE(sessionOf(local)->ColorIndex, sessionOf(1)->ColorIndex) << "each host its colour";
  auto editor = view->tabs[2].Editor;
  // Loading runs alongside the test, so both fields are read under the lock, which is released
  // between polls. The end of `Loading` alone would not show that a text arrived.
  ASSERT_TRUE(settleUntil([&] {
    std::lock_guard lock(editor->mu);
    return !editor->Loading && editor->Buffer != nullptr;
  }));
  {
    std::lock_guard lock(editor->mu);
    EXPECT_EQ(editor->Buffer->Text(), "kept on the server\n");
  }
  ASSERT_TRUE(settleUntil([&] { return sessionOf(local)->isConnected(); }));
  EXPECT_TRUE(settleUntil([&] {
    return session::TerminalWorkingDir(*sessionOf(local)) == place.Path().string();
  })) << "a local tab starts where it was";

  // Both the SSH tab and the editor depend on this host, so four tabs shrink to two and the local
  // terminal moves up to index 1.
  app->Hosts.pop_back();
  restart();
  ASSERT_EQ(view->tabs.size(), 2u);
  EXPECT_EQ(view->tabs[1].Title, "本机构建");
  EXPECT_TRUE(sessionOf(1)->isLocal());
}

TEST_F(WorkspaceRestore, NothingComesBackWhenTheSettingIsOff) {
  view->openLocalTerminal();
  // A terminal is open at this point, so there is something to restore; only the overview tab may
  // remain.
  view->setRestoreWorkspace(false);
  restart();
  EXPECT_EQ(view->tabs.size(), 1u);
}

TEST(WorkspaceMemory, KeptTextRoundTripsAndOtherTextIsRefused) {
  KeptWorkspace kept;
  KeptTab terminal;
  terminal.hostID = "a";
  // Quotes and non-ASCII letters make the round trip cover escaping too.
  terminal.title = "服务器 \"甲\"";
  terminal.customTitle = true;
  terminal.sessionOf = 1;
  KeptTab editor = terminal;
  editor.kind = KeptTab::Kind::Editor;
  editor.path = "/etc/hosts";
  kept.tabs = {terminal, editor};
  kept.layout = 2;
  kept.panes = {1, 2, -1, -1};
  EXPECT_EQ(DecodeWorkspace(EncodeWorkspace(kept)), kept);
  for (const char* other : {"", "{", "[]", R"({"version":2,"tabs":[]})",
                            R"({"version":1,"tabs":[{"kind":"terminal"}]})"}) {
    EXPECT_FALSE(DecodeWorkspace(other)) << other;
  }
}

}  // namespace
}  // namespace corvane::ui
