/*
 * Drives the view with synthetic clicks and keys and checks where the typed characters end up.
 * Focus is judged by its effect: text on the terminal screen, in an editor's buffer or in a form's
 * string. The fixture's SetUp leaves a connected local shell in the last tab; a test then moves
 * the keyboard away or opens something over the terminal, and types again. State that a session or
 * editor guards with its mutex is read under that lock, and results that take time are awaited
 * with settleUntil.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <string>

#include "headless_view.h"
#include "support/temp_home.h"

namespace corvane::ui {
namespace {

using toolkit::Key;
using toolkit::ModShift;

// The main view, its sidebar shown, with a local terminal that has the keyboard.
class KeyboardFocus : public HeadlessView {
 protected:
  // The base SetUp comes first because it provides the view. An open sidebar is a precondition:
  // with it collapsed, checks that its search stays empty would prove little. Waiting for a
  // non-empty screen means the shell has printed something before a test types into it.
  void SetUp() override {
    HeadlessView::SetUp();
    ASSERT_FALSE(view->sidebarCollapsed);
    view->openNewLocalTerminal();
    session = view->tabs.back().Session;
    ASSERT_TRUE(settleUntil([&] { return session->isConnected() && !screen().empty(); }));
    driver.Settle();
  }

  // Takes session->mu itself, so call it without holding that lock. A session that has no Term yet
  // gives an empty string, which SetUp's wait counts as not ready.
  std::string screen() {
    std::lock_guard lock(session->mu);
    return session->Term ? session->Term->ScreenText() : std::string();
  }

  // Looked up afresh on each call, so it follows the current layout; value() throws if the
  // terminal is not found.
  toolkit::Rect terminalRect() { return driver.Find("term_" + session->ID).value(); }

  // Types a command whose output only the shell can make of it, and waits for that output.
  void expectTypingReachesTheTerminal() {
    // The counter gives each call its own tag, so output left on the screen by an earlier call
    // cannot satisfy this one. The first call types "echo typed1-$((6*7))"; the echoed command
    // line holds no "typed1-42", which appears once the shell has done the sum.
    const std::string tag = "typed" + std::to_string(++typed);
    driver.Type("echo " + tag + "-$((6*7))");
    driver.Press(Key::Enter);
    EXPECT_TRUE(settleUntil([&] { return screen().find(tag + "-42") != std::string::npos; }))
        << screen();
  }

  std::shared_ptr<session::TerminalSession> session;
  int typed = 0;
};

// cat -A prints control characters visibly, so the screen shows which keys arrived. Two rounds of
// Tab and Shift+Tab followed by "x" give ^I^[[Z^I^[[Zx, and $ marks the end of the line. The
// second Enter is needed because the tty hands cat its input a line at a time.
TEST_F(KeyboardFocus, TabAndShiftTabReachAClickedTerminalAndNeverTheSidebarSearch) {
  driver.Click(terminalRect().Center());
  driver.Type("cat -A");
  driver.Press(Key::Enter);
  for (int round = 0; round < 2; ++round) {
    driver.Press(Key::Tab);
    driver.Press(Key::Tab, ModShift);
  }
  driver.Type("x");
  driver.Press(Key::Enter);
  EXPECT_TRUE(settleUntil([&] { return screen().find("^I^[[Z^I^[[Zx$") != std::string::npos; }))
      << "cat shows Tab as ^I and Shift+Tab as ESC [ Z:\n"
      << screen();
  // Had a Tab moved the keyboard to the search field, the "x" could have landed here.
  EXPECT_EQ(view->hostList.searchQuery, "");
}

TEST_F(KeyboardFocus, TabIndentsAClickedEditorAndNeverReachesTheSidebarSearch) {
  testing::TempDir files;
  const std::filesystem::path path = files.Path() / "notes.txt";
  testing::WriteBytes(path, "text\n");
  sftp::FileEntry entry;
  entry.Name = "notes.txt";
  entry.Path = path.string();
  entry.Size = 5;
  view->openFileInEditor(session, entry);
  auto editor = view->tabs[static_cast<size_t>(view->activeTabIndex)].Editor;
  // The file loads in the background, and Loading and Buffer are guarded by the editor's mutex.
  // Keys sent before the buffer exists would have no text to act on.
  ASSERT_TRUE(settleUntil([&] {
    std::lock_guard lock(editor->mu);
    return !editor->Loading && editor->Buffer != nullptr;
  }));
  driver.Click(driver.Find("editor_" + editor->Path).value().Center());
  driver.Press(Key::Home);
  driver.Press(Key::Tab);
  driver.Press(Key::Tab);
  driver.Type("y");
  std::string text;
  {
    // Copies the text under the lock, so the checks below can run without holding it.
    std::lock_guard lock(editor->mu);
    text = editor->Buffer->Text();
  }
  // This check must accompany the next one: npos is the largest size_t, so a missing "y" would
  // pass "greater than 0" by itself.
  EXPECT_NE(text.find("y"), std::string::npos) << text;
  EXPECT_GT(text.find("y"), 0u) << "indented first: " << text;
  EXPECT_EQ(view->hostList.searchQuery, "");
}

// The name is typed without clicking its field, so the dialog must take the keyboard from the
// terminal as it opens. The last check looks for keys that leaked through to the shell.
TEST_F(KeyboardFocus, TabStillMovesBetweenTheFieldsOfADialog) {
  driver.Click(terminalRect().Center());
  ASSERT_TRUE(driver.ClickOn("sidebar_add"));
  ASSERT_TRUE(driver.ClickOn("sidebar_add_host"));
  ASSERT_TRUE(view->hostForm.modalOpen);
  driver.Type("srv");
  driver.Press(Key::Tab);
  driver.Type("10.0.0.9");
  EXPECT_EQ(view->hostForm.formName, "srv");
  EXPECT_EQ(view->hostForm.formAddress, "10.0.0.9");
  EXPECT_EQ(screen().find("10.0.0.9"), std::string::npos) << screen();
}

// Enter ends a field's editing, and the error box that a refused entry brings comes and goes
// above the field; the field keeps the keyboard for every key typed after it, one per frame.
TEST_F(KeyboardFocus, AfterARefusedEntryTheFieldKeepsTheKeyboardForEveryKeyTyped) {
  // text and error are references into the view's forms, so each check reads the current value and
  // not a copy made when the table was built.
  struct Case {
    std::string name;
    std::function<void()> open;
    std::string field;
    std::string typedBefore;  // a name the refusal must leave as it is
    const std::string& text;
    const std::string& error;
  };
  // The two entries are refused for different reasons: the new file has no name, while the host
  // has the name "srv" but no address.
  const Case cases[] = {
      {"new file", [this] { view->openCreateEntryModal(session, false); }, "create-file-name-input",
       "", view->createEntry.createFileName, view->createEntry.createFileErrorMsg},
      {"host", [this] { view->openCreateModal(); }, "host_form_name", "srv",
       view->hostForm.formName, view->hostForm.formErrorMsg},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.open();
    driver.Step();
    driver.Settle();
    ASSERT_TRUE(driver.ClickOn(c.field));
    driver.Type(c.typedBefore);
    driver.Press(Key::Enter);
    driver.Step();
    ASSERT_FALSE(c.error.empty()) << "an empty name or address is refused";
    // A step after each character gives the view a frame in which it could lose focus. The
    // expected results are "a/b-c" for the file and "srva/b-c" for the host, so a dropped
    // character or a replaced text shows up.
    for (char typed : std::string_view("a/b-c")) {
      driver.Type(std::string(1, typed));
      driver.Step();
    }
    EXPECT_EQ(c.text, c.typedBefore + "a/b-c");
    driver.Press(Key::Escape);
    driver.Step();
    ASSERT_FALSE(view->dialogOpen());
  }
}

// Every dialog, closed every way it can be, gives the keyboard back to the terminal.
TEST_F(KeyboardFocus, EveryDialogClosedAnyWayGivesTheKeyboardBackToTheTerminal) {
  const toolkit::Vec2 outside{8, 712};
  // These helpers build actions that run later, when a case calls close() or open(). The inner
  // lambdas copy their arguments, since the helper's parameters are gone by then. An ASSERT inside
  // one returns from that lambda alone; the loop's dialogOpen() checks are what stop the test.
  auto press = [&](Key key) { return [this, key] { driver.Press(key); }; };
  auto clickOn = [&](std::string key) {
    return [this, key] { ASSERT_TRUE(driver.ClickOn(key)) << key; };
  };
  auto clickText = [&](std::string text) {
    return [this, text] { ASSERT_TRUE(driver.ClickText(text)) << text; };
  };
  auto clickOutside = [&] { return [this, outside] { driver.Click(outside); }; };
  auto fillHost = [this] {
    typeInto("host_form_name", "srv");
    typeInto("host_form_address", "10.0.0.9");
    ASSERT_TRUE(driver.ClickOn("host_form_save"));
  };
  // Creation finishes some time after the click, so this waits for the modal to close before the
  // loop checks it.
  auto fillEntry = [this] {
    typeInto("create-file-name-input", "made-by-dialog");
    ASSERT_TRUE(driver.ClickText("创建"));
    ASSERT_TRUE(settleUntil([&] { return !view->createEntry.createFileModalOpen; }));
  };

  struct Case {
    std::string name;
    std::function<void()> open;
    std::function<void()> close;
  };
  const std::function<void()> settings = clickOn("sidebar_settings");
  auto sidebarAdd = [this](std::string item) {
    return [this, item] {
      ASSERT_TRUE(driver.ClickOn("sidebar_add"));
      ASSERT_TRUE(driver.ClickOn(item)) << item;
    };
  };
  const std::function<void()> hostForm = sidebarAdd("sidebar_add_host");
  const std::function<void()> sshImport = sidebarAdd("sidebar_import_ssh_config");
  const std::function<void()> about = clickOn("sidebar_brand");
  const std::function<void()> quick = [this] { view->openQuickConnectModal(); };
  // activeTabIndex is read when the case opens the dialog, not when the table is built.
  const std::function<void()> rename = [this] { view->openRenameModal(view->activeTabIndex); };
  const std::function<void()> entry = [this] { view->openCreateEntryModal(session, false); };
  const Case cases[] = {
      {"settings 完成", settings, clickText("完成")},
      {"settings ×", settings, clickOn("settings_close")},
      {"settings Escape", settings, press(Key::Escape)},
      {"settings outside", settings, clickOutside()},
      {"host 保存配置", hostForm, fillHost},
      {"host 取消", hostForm, clickOn("host_form_cancel")},
      {"host Escape", hostForm, press(Key::Escape)},
      {"host outside", hostForm, clickOutside()},
      {"ssh import 取消", sshImport, clickOn("ssh_import_cancel")},
      {"ssh import Escape", sshImport, press(Key::Escape)},
      {"ssh import outside", sshImport, clickOutside()},
      {"about 确定", about, clickOn("about_ok")},
      {"about Escape", about, press(Key::Escape)},
      {"about outside", about, clickOutside()},
      {"quick connect 取消", quick, clickOn("quick_connect_cancel")},
      {"quick connect Escape", quick, press(Key::Escape)},
      {"quick connect outside", quick, clickOutside()},
      {"rename 确定", rename, clickText("确定")},
      {"rename Enter", rename, press(Key::Enter)},
      {"rename 取消", rename, clickText("取消")},
      {"rename Escape", rename, press(Key::Escape)},
      {"rename outside", rename, clickOutside()},
      {"new file 创建", entry, fillEntry},
      {"new file 取消", entry, clickText("取消")},
      {"new file Escape", entry, press(Key::Escape)},
      {"new file outside", entry, clickOutside()},
  };
  // The cases share one view and one terminal, so each must leave no dialog open for the next.
  // Nothing clicks the terminal between closing and typing, because a click could itself restore
  // the focus and hide a failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.open();
    driver.Step();
    driver.Settle();
    // Without this, a dialog that failed to open would pass the closed check below.
    ASSERT_TRUE(view->dialogOpen());
    c.close();
    driver.Step();
    ASSERT_FALSE(view->dialogOpen());
    expectTypingReachesTheTerminal();
  }
  EXPECT_TRUE(
      std::filesystem::exists(std::filesystem::path(session->currentDir()) / "made-by-dialog"));
}

TEST_F(KeyboardFocus, TheDesktopsFileChooserGivesTheKeyboardBackWhenItCloses) {
  // The chooser blocks on this future until the test answers, which holds the request open while a
  // frame is drawn. It therefore has to run on a thread other than the test's, which sets the
  // promise further down.
  std::promise<void> answered;
  std::shared_future<void> answer = answered.get_future().share();
  view->fileDialogs.SetChooser(
      [answer](const toolkit::OpenFileOptions&, std::stop_token) -> toolkit::FileDialogResult {
        answer.wait();
        // An empty list stands for no file chosen.
        return std::vector<std::string>{};
      });
  ASSERT_TRUE(driver.ClickText("文件"));  // a click outside the terminal, as on the panel's buttons
  view->chooseUploadPaths(false, [](const std::vector<std::string>&) {});
  driver.Step();
  answered.set_value();
  ASSERT_TRUE(settleUntil([&] { return view->fileDialogs.Pending() == 0; }));
  expectTypingReachesTheTerminal();
}

TEST_F(KeyboardFocus, AQuestionBoxGivesTheKeyboardBackWhateverTheAnswer) {
  testing::TempDir files;
  const std::filesystem::path path = files.Path() / "draft.txt";
  testing::WriteBytes(path, "draft\n");
  sftp::FileEntry entry;
  entry.Name = "draft.txt";
  entry.Path = path.string();
  view->openFileInEditor(session, entry);
  auto editor = view->tabs.back().Editor;
  ASSERT_TRUE(settleUntil([&] {
    std::lock_guard lock(editor->mu);
    return !editor->Loading && editor->Buffer != nullptr;
  }));
  {
    // The edit goes straight into the buffer, under its lock, to make the file unsaved without
    // typing.
    std::lock_guard lock(editor->mu);
    editor->Buffer->Insert(editor->Buffer->End(), "unsaved");
  }
  const int terminalTab = 1;
  driver.Click(driver.Find("ws_tab_1_" + std::to_string(TabTypeTerminal)).value().Center());
  ASSERT_EQ(view->activeTabIndex, terminalTab);
  // Installed before the click that raises the box. Returning the box's own cancelButton avoids
  // relying on the order of its buttons.
  driver.AnswerMessageBoxes([](const toolkit::MessageBox& box) { return box.cancelButton; });
  ASSERT_TRUE(driver.ClickOn("ws_tab_close_1"));
  ASSERT_EQ(driver.MessageBoxesShown().size(), 1u) << "the unsaved file is asked about";
  ASSERT_EQ(view->tabs[terminalTab].Session, session) << "取消 keeps the tab";
  expectTypingReachesTheTerminal();
}

}  // namespace
}  // namespace corvane::ui
