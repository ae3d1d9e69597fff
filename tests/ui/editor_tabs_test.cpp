/*
 * Drives editor tabs through opening, duplicating, saving, reloading and closing, and checks the
 * questions asked before unsaved edits or running transfers are lost. Files sit in a temp folder
 * and are opened through local terminal sessions; the last tests add two SSH sessions with slow
 * uploads. Loading and saving finish in the background, so tests wait with settleUntil and lock
 * the editor's mu when they touch its buffer directly. Questions are answered by a callback set
 * beforehand, which returns a button's index, and the boxes shown are kept for checking. In most
 * tests tab 0 is the overview, tab 1 the terminal and files follow from 2.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "core/ssh/ssh_test_support.h"
#include "support/delay_relay.h"
#include "support/sshd.h"
#include "support/temp_home.h"
#include "ui/headless_view.h"

namespace corvane::ui {
namespace {

namespace fs = std::filesystem;
using toolkit::Key;
using toolkit::MessageBox;

// The main view with local terminals and files of a temp folder opened in editor tabs.
class EditorTabs : public HeadlessView {
 protected:
  // Each call starts another session in a new tab, which becomes active; that is why the session
  // is read from the active index.
  std::shared_ptr<session::TerminalSession> openLocal() {
    view->openNewLocalTerminal();
    driver.Step();
    return view->tabs[static_cast<size_t>(view->activeTabIndex)].Session;
  }

  // The id makes this a different host from openLocal's, while the Local auth type lets it run
  // without a server.
  std::shared_ptr<session::TerminalSession> openOther(const std::string& id) {
    auto host = std::make_shared<model::Host>();
    host->ID = id;
    host->Name = "其他主机";
    host->AuthType = model::auth_type::Local;
    view->openNewHostSession(host);
    driver.Step();
    return view->tabs[static_cast<size_t>(view->activeTabIndex)].Session;
  }

  // Writes the file and returns an entry like one from a folder listing. A test may change Size
  // afterwards to play a listing that no longer matches the disk.
  sftp::FileEntry file(const std::string& name, const std::string& content = "text\n") {
    const fs::path path = files.Path() / name;
    testing::WriteBytes(path, content);
    sftp::FileEntry entry;
    entry.Name = name;
    entry.Path = path.string();
    entry.Size = static_cast<std::int64_t>(content.size());
    return entry;
  }

  // Opens the file through the session and waits until its tab shows it.
  std::shared_ptr<session::EditorFile> open(const std::shared_ptr<session::TerminalSession>& s,
                                            const sftp::FileEntry& entry) {
    view->openFileInEditor(s, entry);
    // Relies on the file's tab having become active. If a question about opening is cancelled, an
    // earlier tab is still active, so such tests call openFileInEditor themselves.
    auto editor = view->tabs[static_cast<size_t>(view->activeTabIndex)].Editor;
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(settleUntil([&] {
      std::lock_guard lock(editor->mu);
      return !editor->Loading;
    }));
    return editor;
  }

  // Appends at the end of the buffer without going through the keyboard, so the tab need not be
  // visible or focused. The lock is released before the view is called.
  void edit(session::EditorFile& editor, std::string_view text) {
    {
      std::lock_guard lock(editor.mu);
      editor.Buffer->Insert(editor.Buffer->End(), text);
    }
    view->requestRedraw();
  }

  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (const WorkspaceTab& tab : view->tabs) {
      out.push_back(tab.Title);
    }
    return out;
  }

  // Answers every question with the button `answer` and keeps what was asked.
  void answerWith(int answer) {
    // Buttons count from 0, so what an index means depends on the box: 取消 is 2 where there are
    // three buttons and 1 where there are two. The answer holds until it is replaced.
    driver.AnswerMessageBoxes([answer](const MessageBox&) { return answer; });
  }

  testing::TempDir files;
};

TEST_F(EditorTabs, AFileOpensAfterItsHostsLastTabAndOnceASession) {
  auto first = openLocal();
  auto second = openLocal();
  openOther("other");
  view->SetLayoutMode(LayoutSplit2);
  // The numbers are tab indices, with -1 for a pane without a tab. Opening notes.txt inserts it at
  // 3 and moves the other host's tab to 4, so the pane showing that tab must have its index raised
  // too.
  view->paneTabIndices = {3, 1, -1, -1};  // the other host's tab and the first terminal
  const auto notes = file("notes.txt");

  view->openFileInEditor(first, notes);
  const std::string local = first->Host->Name;
  EXPECT_EQ(titles(), (std::vector<std::string>{"概览", local + " (1)", local + " (2)", "notes.txt",
                                                "其他主机"}));
  EXPECT_EQ(view->activeTabIndex, 3);
  EXPECT_EQ(view->paneTabIndices[1 - view->activePaneIndex], 4) << "the pane still shows its tab";

  view->openFileInEditor(first, notes);
  EXPECT_EQ(view->tabs.size(), 5u) << "the session's tab of the file is activated again";
  view->openFileInEditor(second, notes);
  ASSERT_EQ(view->tabs.size(), 6u) << "another session of the host has a tab of its own";
  // The second session's copy goes in at 4, behind the host's earlier tabs, and pushes the other
  // host to 5.
  EXPECT_EQ(view->tabs[4].Session, second);
  EXPECT_EQ(view->tabs[5].Title, "其他主机");
}

TEST_F(EditorTabs, LoadingTellsTextFromBinaryByTheFirstKilobyte) {
  auto s = openLocal();
  struct Case {
    std::string name;
    size_t zeroAt;
    bool binary;
  };
  // Byte 1023 is the last of the first 1024, so a zero there makes the file binary; one at 1024
  // lies just outside and the file stays text.
  for (const Case& c : {Case{"at-1023.bin", 1023, true}, Case{"at-1024.txt", 1024, false},
                        Case{"at-0.bin", 0, true}}) {
    SCOPED_TRACE(c.name);
    std::string content(2048, 'a');
    content[c.zeroAt] = '\0';
    auto editor = open(s, file(c.name, content));
    std::lock_guard lock(editor->mu);
    EXPECT_EQ(editor->IsBinary, c.binary);
    // A binary file gets no buffer, so code that edits or saves must not count on one.
    EXPECT_EQ(editor->Buffer != nullptr, !c.binary);
  }
  driver.Settle();
  EXPECT_TRUE(driver.FindText("该文件为二进制格式，不支持在线代码就地编辑") ||
              driver.FindText("纯文本"));
  // The length is given because a literal starting with a zero byte would otherwise make an empty
  // string.
  auto binary = open(s, file("local.bin", std::string("\0\1\2", 3)));
  driver.Settle();
  EXPECT_TRUE(driver.FindText("该文件为二进制格式，不支持在线代码就地编辑"));
  EXPECT_FALSE(driver.FindText("下载到本地 (~/Downloads)")) << "a local file is already here";
}

TEST_F(EditorTabs, ALargeLocalFileLoadsBeyondTheRemoteLimit) {
  auto s = openLocal();
  // Six million bytes is still well under kLargeLocalFile, so no question comes up before the file
  // opens.
  auto editor = open(s, file("big.log", std::string(6'000'000, 'x')));
  std::lock_guard lock(editor->mu);
  EXPECT_TRUE(editor->LoadErr.empty()) << editor->LoadErr;
  ASSERT_TRUE(editor->Buffer);
  EXPECT_EQ(editor->Buffer->ByteLength(), 6'000'000);
}

TEST_F(EditorTabs, SavingWritesTheFileMarksItSavedAndTellsTheTime) {
  auto s = openLocal();
  const auto entry = file("app.py", "print('hi')\n");
  auto editor = open(s, entry);
  // A fixed clock makes the saved message predictable; it has to be in place before the save.
  editor->testClockText = [] { return std::string("12:34:56"); };
  driver.Settle();
  EXPECT_TRUE(driver.FindText("已保存"));
  EXPECT_TRUE(driver.FindText("语法: Python"));
  driver.Press(Key::End, toolkit::ModCtrl);
  driver.Type("# 结束");
  driver.Settle();
  EXPECT_TRUE(driver.FindText("未保存"));
  EXPECT_TRUE(driver.FindText("行 2, 列 5"));

  driver.Press(Key::S, toolkit::ModCtrl);
  ASSERT_TRUE(settleUntil([&] { return driver.FindText("已保存 12:34:56").has_value(); }));
  EXPECT_FALSE(editor->IsModified());
  // The file is written just as the buffer stands, with no newline added at the end.
  EXPECT_EQ(testing::ReadBytes(entry.Path), "print('hi')\n# 结束");
  ASSERT_TRUE(driver.ClickOn("editor_save")) << "saving again, unchanged, is harmless";
}

// Two buffers of one file would each save over the other's edits.
TEST_F(EditorTabs, ADuplicatedEditorShowsTheSameBufferAndClosingOneCopyLosesNothing) {
  answerWith(2);
  auto s = openLocal();
  auto editor = open(s, file("a.txt", "on disk\n"));
  edit(*editor, "unsaved\n");
  view->duplicateTab(2);
  ASSERT_EQ(view->tabs.size(), 4u);
  EXPECT_EQ(view->tabs[3].Editor, editor);
  EXPECT_EQ(view->activeTabIndex, 3);
  // The file is named once although two tabs show it.
  EXPECT_EQ(view->GetWorkSummary().unsavedFiles, std::vector<std::string>{"a.txt"});

  // Tab 3 is the copy. Closing it leaves the buffer with tab 2, so nothing would be lost; closing
  // tab 2 afterwards would drop the edits, and that one asks.
  view->closeTab(3);
  EXPECT_TRUE(driver.MessageBoxesShown().empty()) << "the other tab keeps the edits";
  ASSERT_EQ(view->tabs.size(), 3u);
  view->closeTab(2);
  EXPECT_EQ(driver.MessageBoxesShown().size(), 1u) << "the last tab of the file asks";
  EXPECT_EQ(view->tabs.size(), 3u);
}

TEST_F(EditorTabs, TabsOfOneFileSideBySideTypeIntoOneBufferEachWithItsOwnCursor) {
  auto s = openLocal();
  const auto entry = file("d.txt", "one\n");
  auto editor = open(s, entry);
  view->duplicateTab(2);
  view->SetLayoutMode(LayoutSplit2);
  view->paneTabIndices = {2, 3, -1, -1};
  driver.Settle();
  // Both tabs show one path, so the copy's element key carries a suffix to keep the two apart.
  const std::string left = "editor_" + entry.Path;
  for (const std::string& key : {left, left + "#1"}) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(driver.ClickOn(key));
    // Moves the cursor of the clicked copy alone. The right one goes to the end after L was typed
    // on the left, so R lands behind it.
    driver.Press(Key::End, toolkit::ModCtrl);
    driver.Type(key == left ? "L" : "R");
    driver.Settle();
  }
  std::lock_guard lock(editor->mu);
  EXPECT_EQ(editor->Buffer->Text(), "one\nLR");
}

TEST_F(EditorTabs, SpecialFilesAndFilesThatCannotFitAreRefusedWithoutAReload) {
  auto s = openLocal();
  // This device can be read without end, so the file must be refused by its kind and not by
  // reading until some limit.
  sftp::FileEntry zero;
  zero.Name = "zero";
  zero.Path = "/dev/zero";
  open(s, zero);
  driver.Settle();
  EXPECT_TRUE(driver.FindText("不是普通文件，无法编辑"));
  EXPECT_FALSE(driver.FindText("读取文件失败"));
  EXPECT_EQ(driver.FindTexts("重新加载").size(), 1u) << "only the header's";

  sftp::FileEntry big = file("big.log");
  // The entry claims one byte more than the limit while the file holds five bytes: the question
  // goes by the listed size, and the later load by what is on disk.
  big.Size = session::kLargeLocalFile + 1;  // as the listing saw it
  answerWith(1);
  view->openFileInEditor(s, big);
  ASSERT_EQ(driver.MessageBoxesShown().size(), 1u);
  EXPECT_EQ(driver.MessageBoxesShown()[0].message, "文件“big.log”大小为 50.0 MB，确定要打开吗？");
  EXPECT_EQ(driver.MessageBoxesShown()[0].buttons, (std::vector<std::string>{"打开", "取消"}));
  // The three tabs are the overview, the terminal and the refused device file.
  EXPECT_EQ(view->tabs.size(), 3u) << "取消 opens nothing";
  answerWith(0);
  auto opened = open(s, big);
  std::lock_guard lock(opened->mu);
  EXPECT_EQ(opened->Buffer->Text(), "text\n");
}

TEST_F(EditorTabs, SavingOverAnOutsideChangeAsksToOverwriteReloadOrCancel) {
  auto s = openLocal();
  const auto entry = file("notes.txt", "one\n");
  auto editor = open(s, entry);
  driver.Settle();
  driver.Press(Key::End, toolkit::ModCtrl);
  driver.Type("mine");
  struct Case {
    int answer;
    std::string onDisk;
    std::string buffer;
  };
  // Cancelling comes first because it keeps the typed text, which leaves the second round an edit
  // for reloading to discard.
  for (const Case& c :
       {Case{2, "one\ntheirs\n", "one\nmine"}, Case{1, "one\ntheirs\n", "one\ntheirs\n"}}) {
    SCOPED_TRACE(c.answer);
    testing::WriteBytes(entry.Path, "one\ntheirs\n");
    answerWith(c.answer);
    // Boxes of earlier rounds stay in the list, so the wait is for one more than before. The box
    // appears only after the save has looked at the file on disk.
    const size_t asked = driver.MessageBoxesShown().size();
    driver.Press(Key::S, toolkit::ModCtrl);
    ASSERT_TRUE(settleUntil([&] { return driver.MessageBoxesShown().size() > asked; }));
    const MessageBox& box = driver.MessageBoxesShown().back();
    EXPECT_EQ(box.message, "文件已在服务器上被修改");
    EXPECT_EQ(box.buttons, (std::vector<std::string>{"覆盖", "重新加载", "取消"}));
    ASSERT_TRUE(settleUntil([&] {
      std::lock_guard lock(editor->mu);
      return !editor->Loading && editor->Buffer->Text() == c.buffer;
    }));
    EXPECT_EQ(testing::ReadBytes(entry.Path), c.onDisk);
  }

  // The buffer was just reloaded, so it becomes "one\ntheirs\nmine". Overwriting must write
  // exactly that and leave nothing of "changed again".
  edit(*editor, "mine");
  testing::WriteBytes(entry.Path, "changed again\n");
  answerWith(0);
  driver.Press(Key::S, toolkit::ModCtrl);
  ASSERT_TRUE(settleUntil([&] { return !editor->IsModified(); }));
  EXPECT_EQ(testing::ReadBytes(entry.Path), "one\ntheirs\nmine");
}

TEST_F(EditorTabs, ReloadingAsksFirstWhenTheBufferHasChanges) {
  auto s = openLocal();
  const auto entry = file("c.txt", "disk\n");
  auto editor = open(s, entry);
  edit(*editor, "typed");
  // This box has two buttons, so 1 is 取消.
  answerWith(1);
  driver.Settle();
  ASSERT_TRUE(driver.ClickOn("editor_reload"));
  driver.Settle();
  ASSERT_EQ(driver.MessageBoxesShown().size(), 1u);
  EXPECT_EQ(driver.MessageBoxesShown()[0].buttons, (std::vector<std::string>{"重新加载", "取消"}));
  EXPECT_TRUE(editor->IsModified()) << "取消 keeps the edits";
  answerWith(0);
  ASSERT_TRUE(driver.ClickOn("editor_reload"));
  // Waits for the text as well as for Loading, which may still be false just after the click.
  ASSERT_TRUE(settleUntil([&] {
    std::lock_guard lock(editor->mu);
    return !editor->Loading && editor->Buffer->Text() == "disk\n";
  }));
}

// The braces give the transfer count, their speed, the unsaved files and the running programs. A
// part with nothing in it leaves out its line, and an empty speed leaves out the brackets; the
// main message is the same in each case.
TEST(WorkSummary, TheQuitDetailListsTransfersThenUnsavedFilesThenRunningPrograms) {
  struct Case {
    WorkSummary summary;
    std::string detail;
  };
  const Case cases[] = {
      {{2, "1.5 MB/s", {}, {}}, "• 后台有 2 个文件传输任务正在进行 (1.5 MB/s)，退出将直接中断传输"},
      {{1, "", {}, {}}, "• 后台有 1 个文件传输任务正在进行，退出将直接中断传输"},
      {{0, "", {"a.py", "b.sh"}, {}},
       "• 有 2 个文件存在未保存的修改 (a.py, b.sh)，退出将丢失这些编辑内容"},
      {{3, "2.0 KB/s", {"x"}, {"vim", "sleep"}},
       "• 后台有 3 个文件传输任务正在进行 (2.0 KB/s)，退出将直接中断传输\n"
       "• 有 1 个文件存在未保存的修改 (x)，退出将丢失这些编辑内容\n"
       "• 有 2 个终端中仍有程序在运行 (vim, sleep)，退出将结束这些程序"},
  };
  for (const Case& c : cases) {
    auto [message, detail] = c.summary.BuildConfirmMessage();
    EXPECT_EQ(message, "Corvane 仍有未完成的传输任务或未保存的文件，确定要退出吗？");
    EXPECT_EQ(detail, c.detail);
  }
}

TEST_F(EditorTabs, QuittingAsksOnlyForUnsavedWorkAndOnlyUntilConfirmed) {
  answerWith(2);
  auto s = openLocal();
  auto a = open(s, file("a.py"));
  auto b = open(s, file("b.sh"));
  EXPECT_TRUE(view->ConfirmQuit()) << "nothing edited: nothing asked";
  EXPECT_TRUE(driver.MessageBoxesShown().empty());

  // The second file is edited first, yet the question lists a.py before b.sh: the names follow the
  // tabs, not the order of the edits.
  edit(*b, "x");
  edit(*a, "y");
  EXPECT_FALSE(view->ConfirmQuit()) << "取消";
  ASSERT_EQ(driver.MessageBoxesShown().size(), 1u);
  const MessageBox& asked = driver.MessageBoxesShown()[0];
  EXPECT_EQ(asked.title, "退出 Corvane");
  EXPECT_EQ(asked.detail, "• 有 2 个文件存在未保存的修改 (a.py, b.sh)，退出将丢失这些编辑内容");
  EXPECT_EQ(asked.buttons, (std::vector<std::string>{"保存", "确认退出", "取消"}));
  EXPECT_EQ(asked.kind, toolkit::MessageKind::Warning);
  EXPECT_EQ(view->tabs.size(), 4u);
  EXPECT_FALSE(view->quitConfirmed);

  answerWith(1);
  EXPECT_TRUE(view->ConfirmQuit());
  EXPECT_TRUE(view->ConfirmQuit());
  // The two boxes are the cancelled question and the confirmed one; the last call returns true
  // without asking.
  EXPECT_EQ(driver.MessageBoxesShown().size(), 2u) << "once confirmed, never asked again";
}

TEST_F(EditorTabs, ClosingATabWithUnsavedEditsAsksAndCancelKeepsIt) {
  answerWith(2);
  auto s = openLocal();
  auto clean = open(s, file("clean.txt"));
  auto dirty = open(s, file("dirty.txt"));
  edit(*dirty, "change");

  view->closeTab(2);
  EXPECT_TRUE(driver.MessageBoxesShown().empty()) << "an unchanged file closes at once";
  ASSERT_EQ(view->tabs.size(), 3u);

  // The same index as before, but with the clean file gone it is now dirty.txt.
  view->closeTab(2);
  ASSERT_EQ(driver.MessageBoxesShown().size(), 1u);
  EXPECT_EQ(driver.MessageBoxesShown()[0].title, "关闭文件");
  EXPECT_EQ(driver.MessageBoxesShown()[0].message, "文件“dirty.txt”有未保存的修改");
  EXPECT_EQ(view->tabs.size(), 3u) << "取消 keeps the tab";

  // Closing a terminal tab also closes the files opened through its session, so the question is
  // about the session and names the file.
  view->closeTab(1);
  ASSERT_EQ(driver.MessageBoxesShown().size(), 2u);
  const MessageBox& session = driver.MessageBoxesShown()[1];
  EXPECT_EQ(session.title, "关闭会话");
  EXPECT_EQ(session.message, "会话“" + s->Host->Name + "”有关联文件尚未保存");
  EXPECT_EQ(session.detail,
            "文件 (dirty.txt) 存在未保存的修改，关闭会话将一并关闭并放弃这些修改。确定要关闭吗？");
  EXPECT_EQ(session.buttons, (std::vector<std::string>{"保存", "放弃修改并关闭", "取消"}));
  EXPECT_EQ(view->tabs.size(), 3u);

  answerWith(1);
  view->closeTab(1);
  EXPECT_EQ(titles(), std::vector<std::string>{"概览"}) << "the session goes with its files";
}

TEST_F(EditorTabs, ClosingOtherTabsAsksBeforeDroppingUnsavedFiles) {
  answerWith(2);
  auto s = openLocal();
  auto dirty = open(s, file("dirty.txt"));
  edit(*dirty, "change");
  view->closeOtherTabs(1);
  ASSERT_EQ(driver.MessageBoxesShown().size(), 1u);
  EXPECT_EQ(driver.MessageBoxesShown()[0].title, "关闭标签页");
  EXPECT_EQ(view->tabs.size(), 3u);
  // The file lies right of tab 1, so this would drop it as well; the answer is still 取消.
  view->closeTabsToRight(1);
  EXPECT_EQ(view->tabs.size(), 3u);
  answerWith(1);
  view->closeTabsToRight(1);
  EXPECT_EQ(view->tabs.size(), 2u);
}

// "保存" closes once every file is saved; a save that fails keeps everything open and says why.
TEST_F(EditorTabs, SavingFromTheCloseQuestionClosesOnlyWhenEverySaveSucceeded) {
  // Button 0 is 保存 in each question of this test, the quit question included.
  answerWith(0);
  auto s = openLocal();
  const auto kept = file("kept.txt", "k\n");
  const auto locked = file("locked.txt", "l\n");
  auto keptEditor = open(s, kept);
  auto lockedEditor = open(s, locked);
  edit(*keptEditor, "k2\n");
  edit(*lockedEditor, "l2\n");
  // Makes saving this file fail while the other one can still be saved.
  ASSERT_EQ(::chmod(locked.Path.c_str(), 0444), 0);

  view->closeTab(3);
  ASSERT_TRUE(settleUntil([&] { return driver.FindText("保存失败: 文件是只读的").has_value(); }));
  EXPECT_EQ(view->tabs.size(), 4u);
  EXPECT_EQ(view->activeTabIndex, 3) << "the failed file is shown";
  EXPECT_EQ(testing::ReadBytes(locked.Path), "l\n");

  // Covers both files. kept.txt is written although locked.txt fails, so a save that worked is not
  // undone, but neither tab may close.
  view->closeTabsToRight(1);
  ASSERT_TRUE(settleUntil([&] { return !keptEditor->IsModified(); }));
  driver.Settle();
  EXPECT_EQ(view->tabs.size(), 4u) << "one save failed: nothing closes";
  EXPECT_EQ(testing::ReadBytes(kept.Path), "k\nk2\n");

  // The failed round already saved this file; without a new edit, closing it would ask nothing and
  // save nothing.
  edit(*keptEditor, "k3\n");
  view->closeTab(2);
  ASSERT_TRUE(settleUntil([&] { return view->tabs.size() == 3u; }));
  // locked.txt moved from 3 to 2 and is still open with its edits.
  EXPECT_EQ(view->tabs[2].Editor, lockedEditor);
  EXPECT_EQ(testing::ReadBytes(kept.Path), "k\nk2\nk3\n");

  ASSERT_EQ(::chmod(locked.Path.c_str(), 0644), 0);
  // The saves run in the background, so the call has to return false first; quitConfirmed turns
  // true once they have succeeded.
  EXPECT_FALSE(view->ConfirmQuit()) << "not before the saves";
  EXPECT_FALSE(view->quitConfirmed);
  ASSERT_TRUE(settleUntil([&] { return view->quitConfirmed; }));
  EXPECT_EQ(testing::ReadBytes(locked.Path), "l\nl2\n");
}

TEST_F(EditorTabs, AQuestionAboutUnsavedFilesThatCannotBeShownThrowsNothingAway) {
  auto s = openLocal();
  auto dirty = open(s, file("dirty.txt"));
  edit(*dirty, "change");
  // An error in place of a button index means the box never appeared. It has to count as a
  // refusal, since nobody agreed to lose the edits.
  driver.AnswerMessageBoxes(
      [](const MessageBox&) -> std::expected<int, std::string> { return std::unexpected("no"); });
  EXPECT_FALSE(view->ConfirmQuit());
  view->closeTab(2);
  EXPECT_EQ(view->tabs.size(), 3u);
  EXPECT_TRUE(dirty->IsModified());
}

TEST_F(EditorTabs, CloseAndQuitQuestionsLeaveTheWindowRunningAndActOnTheirAnswerLater) {
  auto s = openLocal();
  auto moved = open(s, file("moved.txt"));
  auto dirty = open(s, file("dirty.txt"));
  edit(*dirty, "change");
  // From here closeTab and ConfirmQuit return while their question is still open, and the test
  // answers it later.
  driver.KeepQuestionsOpen();
  view->closeTab(3);
  ASSERT_TRUE(driver.QuestionOpen());
  const int built = driver.FramesBuilt();
  view->requestRedraw();
  driver.Step();
  EXPECT_GT(driver.FramesBuilt(), built) << "frames go on under the box";
  // Removing tab 2 moves the asked tab from 3 to 2. The pending question must therefore remember
  // the tab itself and not its index, or the answer would act on a tab that is no longer there.
  view->closeTab(2);
  ASSERT_EQ(titles().back(), "dirty.txt") << "a clean tab closes meanwhile; the asked one moves";

  ASSERT_TRUE(driver.AnswerOpenQuestion(1));
  EXPECT_EQ(titles(), (std::vector<std::string>{"概览", s->Host->Name})) << "放弃修改并关闭";

  auto other = open(s, file("other.txt"));
  edit(*other, "change");
  EXPECT_FALSE(view->ConfirmQuit());
  // The first quit question is still open, so this call adds no box; the total of two includes the
  // earlier close question.
  EXPECT_FALSE(view->ConfirmQuit());
  EXPECT_EQ(driver.MessageBoxesShown().size(), 2u) << "one quit question at a time";
  ASSERT_TRUE(driver.AnswerOpenQuestion(2));
  EXPECT_TRUE(driver.Window().IsOpen()) << "取消";
  // Cancelling ended the first question, so a new one may be asked.
  EXPECT_FALSE(view->ConfirmQuit());
  ASSERT_TRUE(driver.AnswerOpenQuestion(1));
  EXPECT_TRUE(view->quitConfirmed);
  // ConfirmQuit had already returned false to its caller, so the answer itself has to close the
  // window.
  EXPECT_FALSE(driver.Window().IsOpen()) << "确认退出 closes the window it was asked over";
}

// Two sessions of one server over a long link, each uploading a large file.
class ClosingWithTransfers : public EditorTabs {
 protected:
  void SetUp() override {
    EditorTabs::SetUp();
    ASSERT_TRUE(server.Started());
    key = server.MakeUserKey("id_closing", "ed25519", false, "");
    // At 96 MiB over the delayed link, an upload is still running when the tests look at it.
    testing::WriteBytes(files.Path() / "large.bin", std::string(size_t{96} << 20, 'x'));
    for (int i = 0; i < 2; ++i) {
      sessions.push_back(connected());
      WorkspaceTab tab;
      tab.Type = TabTypeTerminal;
      tab.Title = "远程 " + std::to_string(i + 1);
      tab.Session = sessions.back();
      view->tabs.push_back(tab);
    }
  }

  std::shared_ptr<session::TerminalSession> connected() {
    auto host = ssh::testing::keyHost(server, key);
    host->Name = "远程主机";
    // Connecting to the relay's port and not the server's sends all traffic through the delay.
    host->Port = relay.Port();
    auto s = session::NewTerminalSession(host);
    s->dialOptions = ssh::testing::trustingOptions(server, files.Path());
    // The client sees the relay's address, so the host key is listed under the relay's port. The
    // entry must be written before Start, which checks the key.
    std::ofstream(s->dialOptions.knownHostsFile)
        << "[127.0.0.1]:" << relay.Port() << " " << server.HostPublicKey() << "\n";
    s->Start();
    EXPECT_TRUE(testing::WaitFor([&] { return s->isConnected(); }, std::chrono::seconds(30)));
    return s;
  }

  void startUpload(session::TerminalSession& s, const std::string& into) {
    // A folder for each upload keeps the two files of the same name apart.
    fs::create_directories(remote.Path() / into);
    s.UploadLocalPaths({(files.Path() / "large.bin").string()}, (remote.Path() / into).string());
    // Returns once the transfer is running, so callers can count it at once.
    ASSERT_TRUE(testing::WaitFor([&] { return runningOf(s) == 1; }));
  }

  // Copies the manager pointer under the session's lock and asks it for its count after letting
  // go, so the two are not locked together here. A session without a manager counts as 0.
  static int runningOf(session::TerminalSession& s) {
    std::shared_ptr<transfer::Manager> manager;
    {
      std::lock_guard lock(s.mu);
      manager = s.TransferMgr;
    }
    return manager ? manager->GetActiveStats().Count : 0;
  }

  testing::SshServer server;
  // Takes its port from server, so it must stay declared below it: members are initialised in the
  // order of their declaration.
  testing::DelayRelay relay{server.Port(), std::chrono::milliseconds(100)};
  fs::path key;
  testing::TempDir remote;
  std::vector<std::shared_ptr<session::TerminalSession>> sessions;
};

TEST_F(ClosingWithTransfers, RunningTransfersAreCountedOverSessionsAndAskedAboutFirst) {
  startUpload(*sessions[0], "one");
  startUpload(*sessions[1], "two");
  EXPECT_EQ(view->GetWorkSummary().activeTransfers, 2);

  auto editor = std::make_shared<session::EditorFile>(sessions[0], file("conf.ini"));
  // Goes in behind tab 1, which makes the order overview, 远程 1, conf.ini, 远程 2.
  view->openEditorTab(editor, 1);
  // edit() writes into the buffer, so the file has to be loaded first.
  ASSERT_TRUE(settleUntil([&] {
    std::lock_guard lock(editor->mu);
    return editor->State != nullptr;
  }));
  edit(*editor, "changed");

  answerWith(1);
  view->closeTab(1);
  // Once cutting the transfers is declined, nothing closes, so there is no reason to ask about the
  // edits.
  ASSERT_EQ(driver.MessageBoxesShown().size(), 1u) << "the transfers are asked about alone";
  const MessageBox& asked = driver.MessageBoxesShown()[0];
  EXPECT_EQ(asked.title, "关闭会话");
  EXPECT_EQ(asked.message, "会话“远程主机”有后台传输任务正在进行");
  EXPECT_TRUE(asked.detail.starts_with("当前正在进行 1 个文件传输任务")) << asked.detail;
  EXPECT_EQ(asked.buttons, (std::vector<std::string>{"强制中断并关闭", "取消"}));
  ASSERT_EQ(view->tabs.size(), 4u) << "取消 changes nothing";
  EXPECT_EQ(runningOf(*sessions[0]), 1);

  // Agreeing to cut the transfers still asks about the edits, which go only when given up.
  driver.AnswerMessageBoxes([](const MessageBox& box) -> std::expected<int, std::string> {
    // One callback answers both boxes: 0 cuts the transfers in the first, 1 gives up the edits in
    // the second. With the declined box that makes three.
    return box.message.ends_with("有关联文件尚未保存") ? 1 : 0;
  });
  view->closeTab(1);
  ASSERT_EQ(driver.MessageBoxesShown().size(), 3u);
  EXPECT_EQ(driver.MessageBoxesShown()[2].message, "会话“远程主机”有关联文件尚未保存");
  EXPECT_EQ(titles(), (std::vector<std::string>{"概览", "远程 2"})) << "its editor went with it";
  EXPECT_EQ(view->GetWorkSummary().activeTransfers, 1);
}

TEST_F(ClosingWithTransfers, AnUploadOfASessionOnlyAnEditorHoldsIsCountedWhenQuitting) {
  startUpload(*sessions[0], "one");
  auto editor = std::make_shared<session::EditorFile>(sessions[0], file("conf.ini"));
  view->openEditorTab(editor, 1);
  ASSERT_EQ(view->tabs[2].Editor, editor);
  answerWith(0);
  // Keeps the editor and closes both terminal tabs. The first session must live on with its upload
  // because the editor still uses it.
  view->closeOtherTabs(2);
  ASSERT_EQ(titles(), (std::vector<std::string>{"概览", "conf.ini"}));
  ASSERT_EQ(runningOf(*sessions[0]), 1);

  // With no unsaved file the quit question has no 保存 button, so 1 declines here, where it
  // confirmed in the test with unsaved files.
  answerWith(1);
  EXPECT_FALSE(view->ConfirmQuit());
  ASSERT_FALSE(driver.MessageBoxesShown().empty());
  EXPECT_TRUE(
      driver.MessageBoxesShown().back().detail.starts_with("• 后台有 1 个文件传输任务正在进行"))
      << driver.MessageBoxesShown().back().detail;
}

}  // namespace
}  // namespace corvane::ui
