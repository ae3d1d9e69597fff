/*
 * Checks what a session does when the user deletes, uploads or downloads: locally with a trash,
 * and over SFTP against a test sshd. The session puts its questions into PendingFileQuestions; a
 * test takes one out, checks its box and calls answered with a button index, or with no value for
 * a dismissed box. The outcome is then read from the files on disk, the notice, the rows and the
 * transfer tasks. The work runs in the background, so results are polled and shared fields are
 * read under the session's mu.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <memory>

#include "core/ssh/ssh_test_support.h"
#include "session/remote_session_support.h"
#include "session/terminal_session.h"
#include "support/sshd.h"
#include "support/temp_home.h"
#include "support/trash_home.h"
#include "support/wait.h"

namespace corvane::session {
namespace {

namespace fs = std::filesystem;

// The values are button indexes and must keep the order of the upload question's buttons: 覆盖 is 0,
// 跳过 1, 全部覆盖 2 and 取消 3.
enum ReplaceAnswer { replaceOne, skip, replaceAll, cancel };

std::shared_ptr<model::Host> localHost() {
  auto host = std::make_shared<model::Host>();
  host->Name = "本地终端";
  host->AuthType = model::auth_type::Local;
  return host;
}

// A session's file operations as the user meets them: the questions it waits on, the notice
// it shows and the rows it lists.
class FileOperationsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // s is still empty when SetUp failed before useSession was reached.
    if (s) {
      s->Disconnect();
    }
  }

  void useSession(std::shared_ptr<TerminalSession> session, const fs::path& dir) {
    s = std::move(session);
    // Navigating starts a listing in the background; the wait after it makes sure the rows of dir
    // are there.
    s->NavigateTo(dir.string());
    waitIdle();
  }
  void waitIdle() {
    ASSERT_TRUE(testing::WaitFor([&] { return !s->isRefreshInFlight(); }));
  }
  // Hands out a copy, which stays valid when a later refresh replaces FileList. A missing name
  // records a failure and gives an empty entry.
  sftp::FileEntry rowNamed(const std::string& name) {
    waitIdle();
    std::lock_guard lock(s->mu);
    for (const auto& e : s->FileList) {
      if (e.Name == name) {
        return e;
      }
    }
    ADD_FAILURE() << "no row " << name;
    return {};
  }
  // The next question, once it comes.
  std::optional<FileQuestion> nextQuestion() {
    std::optional<FileQuestion> next;
    // Finding the question and taking it out happen under one lock, so it is handed out once. If
    // none comes before the wait ends, the result is empty and callers must check it.
    testing::WaitFor([&] {
      std::lock_guard lock(s->mu);
      if (s->PendingFileQuestions.empty()) {
        return false;
      }
      next = std::move(s->PendingFileQuestions.front());
      s->PendingFileQuestions.erase(s->PendingFileQuestions.begin());
      return true;
    });
    return next;
  }
  // Looks once without waiting, so it tells something only after the operation that could ask has
  // ended.
  bool noQuestionWaits() {
    std::lock_guard lock(s->mu);
    return s->PendingFileQuestions.empty();
  }
  // Returns the first text that is not empty, which may be an older notice still on show. Callers
  // that expect a newer one poll this again.
  std::string notice() {
    std::string text;
    testing::WaitFor([&] {
      std::lock_guard lock(s->mu);
      text = s->FileNotice.text;
      return !text.empty();
    });
    return text;
  }
  bool transferShown() {
    std::lock_guard lock(s->mu);
    return s->ShowTransfer;
  }

  std::shared_ptr<TerminalSession> s;
};

class LocalFileOperations : public FileOperationsTest {
 protected:
  void SetUp() override {
    fs::create_directories(work / "folder" / "inner");
    testing::WriteBytes(work / "folder" / "inner" / "f.txt", "x");
    testing::WriteBytes(work / "notes.txt", "keep me");
    useSession(NewTerminalSession(localHost()), work);
  }

  // Must stay ahead of work and trash: members are initialised in this order, and both paths are
  // worked out once the temporary home exists.
  testing::TempHome home;
  fs::path work = home.Path() / "work";
  fs::path trash = testing::TrashDataHome() / "Trash" / "files";
};

TEST_F(LocalFileOperations, DeletingAsksFirstAndOnlyAYesMovesToTheTrash) {
  struct Case {
    std::string name;
    std::optional<int> answer;
    std::string detail;
  } cases[] = {
      {"notes.txt", 1, "将移到回收站。"},
      {"notes.txt", std::nullopt, "将移到回收站。"},
      {"folder", 0, "将移到回收站。文件夹及其中的全部内容都将移到回收站。"},
      {"notes.txt", 0, "将移到回收站。"},
  };
  for (const auto& c : cases) {
    s->AskToDelete(rowNamed(c.name));
    auto question = nextQuestion();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->box.message, "删除 " + c.name + "？");
    EXPECT_EQ(question->box.detail, c.detail);
    EXPECT_EQ(question->box.buttons, (std::vector<std::string>{"删除", "取消"}));
    EXPECT_EQ(question->box.cancelButton, 1);
    question->answered(c.answer);
    // An empty answer compares unequal to 0, so a dismissed box takes the same branch as 取消.
    if (c.answer == 0) {
      ASSERT_TRUE(testing::WaitFor([&] { return fs::exists(trash / c.name); })) << c.name;
      EXPECT_FALSE(fs::exists(work / c.name));
    } else {
      waitIdle();
      EXPECT_TRUE(fs::exists(work / c.name)) << "kept when not confirmed";
    }
  }
  EXPECT_EQ(testing::ReadBytes(trash / "folder" / "inner" / "f.txt"), "x");
  EXPECT_EQ(testing::ReadBytes(trash / "notes.txt"), "keep me");
  // The rows follow the deletions through a refresh of their own, so an empty list may come later
  // than the moved files.
  ASSERT_TRUE(testing::WaitFor([&] {
    std::lock_guard lock(s->mu);
    return s->FileList.empty();
  }));
}

TEST_F(LocalFileOperations, AFailedDeleteSaysWhyInThePanel) {
  // The row is copied before the file vanishes, so the delete works on an entry that is out of
  // date.
  auto gone = rowNamed("notes.txt");
  fs::remove(work / "notes.txt");
  s->DeleteEntry(gone);
  EXPECT_TRUE(notice().starts_with("删除失败: ")) << notice();
  // A delete that fails for another reason must not be taken for a missing trash, which would
  // offer to remove the file for good.
  EXPECT_TRUE(noQuestionWaits());
}

// Where the file system has no trash (a system mount such as /dev/shm) the user is asked again
// before anything is removed for good.
TEST_F(LocalFileOperations, WithoutATrashOnlyASecondYesDeletesForGood) {
  // The process id keeps test runs at the same time out of each other's folder.
  const fs::path shm = "/dev/shm/corvane-delete-" + std::to_string(::getpid());
  std::error_code made;
  // create_directory returns false without an error when the folder already exists; the test is
  // skipped then too.
  if (!fs::create_directory(shm, made) || made) {
    GTEST_SKIP() << "no writable /dev/shm here";
  }
  fs::create_directories(shm / "cache");
  testing::WriteBytes(shm / "cache" / "blob", "x");
  // The folder goes however the test ends.
  std::unique_ptr<const fs::path, void (*)(const fs::path*)> cleanup(
      &shm, [](const fs::path* p) { fs::remove_all(*p); });
  useSession(s, shm);
  // The first pass dismisses the question, the second answers 永久删除. The second finds the row and
  // the blob again, which shows that the dismissal removed nothing.
  for (std::optional<int> second : {std::optional<int>(), std::optional<int>(0)}) {
    // DeleteEntry skips the usual confirmation of AskToDelete, so the question that follows is the
    // one about the missing trash.
    s->DeleteEntry(rowNamed("cache"));
    auto question = nextQuestion();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->box.message, "此位置没有回收站，要永久删除 cache 吗？");
    EXPECT_EQ(question->box.buttons, (std::vector<std::string>{"永久删除", "取消"}));
    EXPECT_TRUE(fs::exists(shm / "cache" / "blob"));
    question->answered(second);
  }
  ASSERT_TRUE(testing::WaitFor([&] { return !fs::exists(shm / "cache"); }));
}

class RemoteFileOperations : public FileOperationsTest {
 protected:
  void SetUp() override {
    // Writing to a connection the server has closed raises SIGPIPE, which would end the whole test
    // program by default.
    std::signal(SIGPIPE, SIG_IGN);
    ASSERT_TRUE(server.Started());
    remote = dir.Path() / "remote";
    fs::create_directories(remote);
    auto session = testing::ConnectedSession(server, dir.Path(), "id_fileops");
    ASSERT_TRUE(session->isConnected());
    useSession(session, remote);
  }
  // The shared pointer is copied under the lock, so the manager can still be used after the
  // session disconnects.
  std::shared_ptr<transfer::Manager> transfers() {
    std::lock_guard lock(s->mu);
    return s->TransferMgr;
  }
  // Counts the session's tasks so far, not those of one upload. Failed and cancelled tasks count
  // as ended too, so callers check the files or the status as well.
  bool tasksEnded(size_t count) {
    auto tasks = transfers()->GetTasks();
    return tasks.size() >= count && std::ranges::all_of(tasks, [](const auto& t) {
             std::shared_lock lock(t->mu);
             return t->Status != transfer::StatusWaiting && t->Status != transfer::StatusRunning;
           });
  }
  // Uploads the paths and answers each question that comes with the next answer.
  std::vector<FileQuestion> uploadAnswering(const std::vector<std::string>& paths,
                                            std::vector<int> answers, size_t tasksAfter) {
    // The empty target stands for the panel's current folder, which SetUp set to remote.
    s->UploadLocalPaths(paths, "");
    std::vector<FileQuestion> asked;
    for (int answer : answers) {
      auto question = nextQuestion();
      if (!question) {
        ADD_FAILURE() << "no question for answer " << answer;
        break;
      }
      // Answered before the question is moved into the list, as the callback goes with it.
      question->answered(answer);
      asked.push_back(std::move(*question));
    }
    EXPECT_TRUE(testing::WaitFor([&] { return tasksEnded(tasksAfter); }));
    // A question left over means that the upload asked more often than the test had answers for.
    EXPECT_TRUE(noQuestionWaits());
    return asked;
  }

  testing::SshServer server;
  testing::TempDir dir;
  testing::TempHome home;
  fs::path remote;
};

TEST_F(RemoteFileOperations, AFolderIsDeletedWithEverythingInItButNotWhatLinksPointTo) {
  fs::create_directories(remote / "tree" / "a" / "b");
  testing::WriteBytes(remote / "tree" / "a" / "b" / "deep.txt", "x");
  testing::WriteBytes(remote / "tree" / "top.txt", "x");
  fs::create_directories(dir.Path() / "outside");
  testing::WriteBytes(dir.Path() / "outside" / "precious.txt", "keep me");
  // One link lies deep inside the folder to be deleted and another beside it. Both lead to the
  // same outside folder, which must survive both deletions.
  fs::create_directory_symlink(dir.Path() / "outside", remote / "tree" / "a" / "link");
  fs::create_directory_symlink(dir.Path() / "outside", remote / "top-link");
  // The files were written behind the session's back, so the panel has to list again before
  // rowNamed can find them.
  s->RefreshFiles();

  s->AskToDelete(rowNamed("tree"));
  auto question = nextQuestion();
  ASSERT_TRUE(question);
  EXPECT_EQ(question->box.detail, "此操作无法撤销。文件夹及其中的全部内容都将被删除。");
  question->answered(0);
  ASSERT_TRUE(testing::WaitFor([&] { return !fs::exists(remote / "tree"); }));

  s->AskToDelete(rowNamed("top-link"));
  question = nextQuestion();
  ASSERT_TRUE(question);
  EXPECT_EQ(question->box.detail, "此操作无法撤销。") << "a link is no folder of ours";
  question->answered(0);
  // Asks about the link itself. exists would follow it and also report false for a link that
  // stayed while its target was deleted.
  ASSERT_TRUE(testing::WaitFor([&] { return !fs::is_symlink(remote / "top-link"); }));
  EXPECT_EQ(testing::ReadBytes(dir.Path() / "outside" / "precious.txt"), "keep me");
}

TEST_F(RemoteFileOperations, FailuresToDeleteDownloadOrUploadSayWhyAndOpenNoDrawer) {
  testing::WriteBytes(remote / "vanishing.txt", "x");
  s->RefreshFiles();
  auto gone = rowNamed("vanishing.txt");
  fs::remove(remote / "vanishing.txt");

  // The lookup of the remote file fails before a task is made, which is why the task list is still
  // empty at the end.
  s->DownloadEntry(gone);
  EXPECT_TRUE(notice().starts_with("下载失败: 获取远程文件信息失败")) << notice();
  s->DeleteEntry(gone);
  // The notice of the failed download may still be showing, so the test polls until the text is
  // the delete's.
  ASSERT_TRUE(testing::WaitFor([&] { return notice().starts_with("删除失败: "); })) << notice();
  s->UploadLocalPaths({(home.Path() / "missing.txt").string()}, "");
  ASSERT_TRUE(testing::WaitFor([&] { return notice().starts_with("上传失败: 读取本地文件失败"); }))
      << notice();
  EXPECT_FALSE(transferShown());
  EXPECT_TRUE(transfers()->GetTasks().empty());
}

TEST_F(RemoteFileOperations, DownloadMenusNameTheDesktopsDownloadFolder) {
  std::lock_guard lock(s->mu);
  EXPECT_EQ(s->DownloadsLabel, "~/Downloads");
}

TEST_F(RemoteFileOperations, AnUploadOverAnExistingFileAsksAndDoesWhatTheAnswerSays) {
  const fs::path local = home.Path() / "up";
  fs::create_directories(local);
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    testing::WriteBytes(local / name, std::string("new ") + name);
    testing::WriteBytes(remote / name, "old");
  }
  testing::WriteBytes(local / "fresh.txt", "fresh");
  // fresh.txt stands between the files that exist on both sides, to show that it uses up no answer
  // and is sent even though a later question is cancelled.
  const std::vector<std::string> all = {(local / "a.txt").string(), (local / "fresh.txt").string(),
                                        (local / "b.txt").string(), (local / "c.txt").string()};
  auto remoteText = [&](const char* name) { return testing::ReadBytes(remote / name); };

  // Skip the first, replace the second, stop at the third; the file without a namesake goes.
  auto asked = uploadAnswering(all, {skip, replaceOne, cancel}, 2);
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].box.message, "文件“a.txt”在目标目录中已存在");
  EXPECT_EQ(asked[0].box.buttons, (std::vector<std::string>{"覆盖", "跳过", "全部覆盖", "取消"}));
  EXPECT_EQ(asked[0].box.cancelButton, cancel);
  EXPECT_EQ(remoteText("a.txt"), "old");
  EXPECT_EQ(remoteText("fresh.txt"), "fresh");
  EXPECT_EQ(remoteText("b.txt"), "new b.txt");
  EXPECT_EQ(remoteText("c.txt"), "old");
  EXPECT_TRUE(transferShown());

  // One "全部覆盖" covers the rest.
  asked = uploadAnswering({all[0], all[3]}, {replaceAll}, 4);
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(remoteText("a.txt"), "new a.txt");
  EXPECT_EQ(remoteText("c.txt"), "new c.txt");
}

TEST_F(RemoteFileOperations, AFolderUploadAsksOnceAndMergesWhenToldTo) {
  const fs::path local = home.Path() / "site";
  fs::create_directories(local / "css");
  testing::WriteBytes(local / "index.html", "new index");
  testing::WriteBytes(local / "css" / "a.css", "new css");
  fs::create_directories(remote / "site" / "css");
  testing::WriteBytes(remote / "site" / "index.html", "old index");
  testing::WriteBytes(remote / "site" / "css" / "a.css", "old css");
  // Exists only on the server: merging must keep it, where replacing the whole folder would delete
  // it.
  testing::WriteBytes(remote / "site" / "robots.txt", "server only");

  // Skipping the folder creates no task at all, hence the count of 0.
  auto asked = uploadAnswering({local.string()}, {skip}, 0);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].box.message, "文件夹“site”在目标目录中已存在");
  EXPECT_EQ(testing::ReadBytes(remote / "site" / "index.html"), "old index");

  // The whole folder is one task, and css/a.css, which also exists on both sides, raises no
  // question of its own.
  asked = uploadAnswering({local.string()}, {replaceOne}, 1);
  EXPECT_EQ(asked.size(), 1u) << "asked once for the whole folder";
  EXPECT_EQ(testing::ReadBytes(remote / "site" / "index.html"), "new index");
  EXPECT_EQ(testing::ReadBytes(remote / "site" / "css" / "a.css"), "new css");
  EXPECT_EQ(testing::ReadBytes(remote / "site" / "robots.txt"), "server only");
}

// Closing the session while an upload runs cancels it the way the drawer does: its hidden
// temporary file does not stay on the server.
TEST_F(RemoteFileOperations, DisconnectingDuringAnUploadLeavesNoTemporaryFile) {
  const fs::path big = home.Path() / "big.bin";
  {
    // The inner scope closes the stream, so the file has its full size before the upload looks at
    // it.
    std::ofstream out(big, std::ios::binary);
    // Seeking to the last byte and writing it gives a sparse file of 4294967296 bytes, long enough
    // to be still uploading at the disconnect. The 64-bit operand matters: 4 << 30 does not fit in
    // a 32-bit int.
    out.seekp((std::int64_t{4} << 30) - 1);
    out.put('\0');
  }
  s->UploadLocalPaths({big.string()}, "");
  auto manager = transfers();
  // Waits until bytes have gone out, so that the disconnect meets an upload under way and not one
  // still in the queue.
  ASSERT_TRUE(testing::WaitFor([&] {
    auto tasks = manager->GetTasks();
    return !tasks.empty() && tasks.front()->TransferredBytes > 0;
  }));
  // Taken before the disconnect, so the task's final status can still be read afterwards.
  auto tasks = manager->GetTasks();
  s->Disconnect();
  EXPECT_TRUE(manager->WaitUntilIdle(std::chrono::seconds(30)));
  {
    std::shared_lock lock(tasks.front()->mu);
    EXPECT_EQ(tasks.front()->Status, transfer::StatusCancelled);
  }
  // Neither the target nor a temporary file may remain. The streamed path is evaluated only when
  // the check fails.
  EXPECT_TRUE(testing::WaitFor([&] { return fs::is_empty(remote); }))
      << fs::directory_iterator(remote)->path();
}

}  // namespace
}  // namespace corvane::session
