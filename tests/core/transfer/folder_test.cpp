/*
 * Drives folder and single-file copies through the transfer manager in both directions and
 * compares the resulting trees by hash. The scratch folder plays the remote side: the server and
 * the test share a file system, so results are read straight from disk rather than over SFTP. A
 * typical test builds a tree, queues a task, blocks in waitFor until the completion callback has
 * fired, and only then looks at the task's fields and the folders. waitFor takes the one future a
 * promise can give, so it may be called only once for a task.
 */
#include <sys/stat.h>

#include "core/transfer/manager_fixture.h"
#include "core/transfer/publish.h"

namespace corvane::transfer {
namespace {

namespace fs = std::filesystem;
using corvane::testing::ReadBytes;
using corvane::testing::WriteBytes;
using namespace testing;

// Every entry under `root` by relative path: "dir", "link", or the SHA-256 of a file's bytes.
std::map<std::string, std::string> treeOf(const fs::path& root) {
  std::map<std::string, std::string> tree;
  // The iterator does not descend into folder links by default, so a link counts as one entry and
  // what lies behind it stays out of the map.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    std::string relative = fs::relative(it->path(), root).string();
    // Links are tested first because is_directory follows them: link-to-dir would otherwise be
    // recorded as "dir".
    if (it->is_symlink()) {
      tree[relative] = "link";
    } else if (it->is_directory()) {
      tree[relative] = "dir";
    } else {
      tree[relative] = sha256(ReadBytes(it->path()));
    }
  }
  return tree;
}

// Works on its own copy, so the caller's map keeps its links. Transfers skip links, which makes
// this the expected shape of a copied tree.
std::map<std::string, std::string> withoutLinks(std::map<std::string, std::string> tree) {
  std::erase_if(tree, [](const auto& entry) { return entry.second == "link"; });
  return tree;
}

class FolderManagerTest : public ManagerTest {
 protected:
  // A few levels of folders, an empty one, a file of some MiB, a name with a backslash, and
  // links to a file and a folder outside the tree.
  fs::path makeSource() {
    fs::path outside = local.Path() / "outside";
    fs::create_directories(outside / "secret-dir");
    WriteBytes(outside / "secret.txt", "not to be copied");
    WriteBytes(outside / "secret-dir" / "inner.txt", "nor this");

    fs::path src = local.Path() / "src";
    fs::create_directories(src / "a" / "b" / "c");
    // Holds no file, so it reaches the other side only if folders are created in their own right
    // and not just as parents of files.
    fs::create_directories(src / "empty");
    WriteBytes(src / "top.txt", "top");
    WriteBytes(src / "a" / "big.bin", randomBytes(3 << 20));
    // Adds nothing to the byte total but still counts as one of the five files.
    WriteBytes(src / "a" / "b" / "mid.txt", "");
    WriteBytes(src / "a" / "b" / "c" / "deep.bin", randomBytes(70000));
    WriteBytes(src / "a" / "back\\slash.txt", "b");
    fs::create_symlink(outside / "secret.txt", src / "a" / "link-to-file");
    fs::create_directory_symlink(outside / "secret-dir", src / "link-to-dir");
    return src;
  }

  // Sum of big.bin, deep.bin, top.txt and the single byte of the backslash file: 3145728 + 70000 +
  // 3 + 1 = 3215732. It has to change together with makeSource, as does the file count.
  static constexpr std::int64_t kSourceBytes = (3 << 20) + 70000 + 3 + 1;
  static constexpr int kSourceFiles = 5;

  void expectWholeFolder(const std::shared_ptr<Task>& task) {
    // Holds the task's mutex, the one statusOf takes too, so that the fields are read as one
    // consistent set.
    std::shared_lock lock(task->mu);
    EXPECT_TRUE(task->IsFolder);
    EXPECT_EQ(task->FileName, "src");
    EXPECT_EQ(task->TotalBytes, kSourceBytes);
    EXPECT_EQ(task->TransferredBytes, kSourceBytes);
    // The source also has four folders and two links, and neither kind is counted.
    EXPECT_EQ(task->FileCount, kSourceFiles);
    EXPECT_EQ(task->FilesDone, kSourceFiles);
    EXPECT_EQ(task->Percent, 100);
  }
};

TEST_F(FolderManagerTest, FolderTreesUploadAndDownloadWholeWithoutFollowingLinks) {
  fs::path src = makeSource();
  auto expected = withoutLinks(treeOf(src));
  // Four folders (a, a/b, a/b/c, empty) and five files; the two links are gone.
  ASSERT_EQ(expected.size(), 9u);

  // The trailing slash must not yield an empty name: the target is still src, as the RemotePath
  // check shows.
  auto up = manager->AddUploadTask(src.string() + "/", scratch.Path().string());
  ASSERT_TRUE(up) << up.error().Message();
  EXPECT_EQ((*up)->Type, "上传");
  EXPECT_EQ((*up)->RemotePath, remote("src"));
  ASSERT_EQ(waitFor(*up), "已完成") << (*up)->ErrorMsg;
  expectWholeFolder(*up);
  // Comparing whole maps catches missing, extra and altered entries alike, including a copied
  // link, since expected has none.
  EXPECT_EQ(treeOf(scratch.Path() / "src"), expected);
  EXPECT_EQ(entriesOf(scratch.Path()), std::set<std::string>{"src"}) << "no temporary entry left";

  // Not created here, so the task has to make the folder itself.
  fs::path into = local.Path() / "downloads";
  auto down = manager->AddDownloadTask(remote("src"), into.string());
  ASSERT_TRUE(down) << down.error().Message();
  EXPECT_EQ((*down)->Type, "下载");
  EXPECT_EQ(LocalPathOf(**down), (into / "src").string());
  ASSERT_EQ(waitFor(*down), "已完成") << (*down)->ErrorMsg;
  expectWholeFolder(*down);
  EXPECT_EQ(treeOf(into / "src"), expected);
  EXPECT_EQ(entriesOf(into), std::set<std::string>{"src"});
}

// An upload never replaces a folder nor turns a file into one: the task fails naming the target,
// which stays as it was, and the copy leaves nothing behind.
TEST_F(FolderManagerTest, AnUploadOverAnEntryOfAnotherKindFailsNamingItAndLeavesItUntouched) {
  fs::path src = makeSource();
  fs::create_directory(scratch.Path() / "src");
  WriteBytes(scratch.Path() / "src" / "top.txt", "old remote");
  fs::create_directory(scratch.Path() / "plain");
  WriteBytes(local.Path() / "plain", "a file whose name is a remote folder");

  // Both tasks are queued while the array is initialised, so they may run side by side on the
  // fixture's three workers. Their targets differ, so the order does not matter.
  struct Case {
    util::Result<std::shared_ptr<Task>> task;
    std::string target;
  } cases[] = {
      {manager->AddUploadTask(src.string(), scratch.Path().string()), remote("src")},
      {manager->AddUploadTask((local.Path() / "plain").string(), scratch.Path().string()),
       remote("plain")},
  };
  for (auto& c : cases) {
    // Queueing succeeds even though the target is taken; the clash shows up only in the task's
    // final status.
    ASSERT_TRUE(c.task) << c.task.error().Message();
    EXPECT_EQ(waitFor(*c.task), "失败");
    EXPECT_EQ((*c.task)->ErrorMsg, "目标已存在: " + c.target);
  }
  EXPECT_EQ(ReadBytes(scratch.Path() / "src" / "top.txt"), "old remote");
  // The source has more entries than top.txt, so a partly merged folder would show here.
  EXPECT_EQ(entriesOf(scratch.Path() / "src"), std::set<std::string>{"top.txt"});
  EXPECT_EQ(entriesOf(scratch.Path()), (std::set<std::string>{"plain", "src"}));
}

// Chosen by the user, a folder upload merges into the folder of its name: files of the same
// names are replaced, everything else there stays.
TEST_F(FolderManagerTest, AMergingUploadReplacesNamesakesAndKeepsTheRest) {
  fs::path src = makeSource();
  fs::create_directories(scratch.Path() / "src" / "a" / "b");
  // Longer than the three new bytes, so writing over it without truncating would leave a tail and
  // change the hash.
  WriteBytes(scratch.Path() / "src" / "top.txt", "old top, longer than the new one");
  WriteBytes(scratch.Path() / "src" / "a" / "b" / "kept.txt", "only on the server");

  // The third argument asks for merging; without it an existing folder makes the upload fail, as
  // in the test above.
  auto up = manager->AddUploadTask(src.string(), scratch.Path().string(), true);
  ASSERT_TRUE(up) << up.error().Message();
  ASSERT_EQ(waitFor(*up), "已完成") << (*up)->ErrorMsg;
  // Totals cover the source only: kept.txt adds neither to the bytes nor to the file count.
  expectWholeFolder(*up);
  auto expected = withoutLinks(treeOf(src));
  expected["a/b/kept.txt"] = sha256("only on the server");
  EXPECT_EQ(treeOf(scratch.Path() / "src"), expected) << "no temporary entry left";
  EXPECT_EQ(entriesOf(scratch.Path()), std::set<std::string>{"src"});
}

// A download never replaces what the download folder holds: it takes the next free name, the
// way browsers number theirs.
TEST_F(FolderManagerTest, DownloadsTakeTheNextFreeNameInsteadOfReplacing) {
  fs::path src = makeSource();
  // copy_symlinks puts the links themselves on the remote side, so the download too has links to
  // leave out, which the comparison with withoutLinks checks.
  fs::copy(src, scratch.Path() / "src",
           fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  WriteBytes(scratch.Path() / "notes.tar.gz", "archive");
  fs::path into = local.Path() / "downloads";
  fs::create_directory(into);
  WriteBytes(into / "src", "old local file");
  WriteBytes(into / "notes.tar.gz", "old archive");
  // The link points to nothing, yet it occupies its name, so the first archive lands as notes
  // (2).tar.gz.
  fs::create_symlink(into / "nowhere", into / "notes (1).tar.gz");

  // Row order matters: the old local file pushes the first row to src (1), and that folder in turn
  // pushes the last row to src (2). The loop waits for each copy, so they do not overlap.
  struct Case {
    std::string remoteName, landsAs;
  } cases[] = {{"src", "src (1)"},
               {"notes.tar.gz", "notes (2).tar.gz"},
               {"notes.tar.gz", "notes (3).tar.gz"},
               {"src", "src (2)"}};
  for (const auto& c : cases) {
    auto down = manager->AddDownloadTask(remote(c.remoteName), into.string());
    ASSERT_TRUE(down) << down.error().Message();
    ASSERT_EQ(waitFor(*down), "已完成") << (*down)->ErrorMsg;
    EXPECT_EQ(LocalPathOf(**down), (into / c.landsAs).string());
  }
  EXPECT_EQ(treeOf(into / "src (2)"), withoutLinks(treeOf(src)));
  EXPECT_EQ(ReadBytes(into / "notes (3).tar.gz"), "archive");
  EXPECT_EQ(ReadBytes(into / "src"), "old local file");
  EXPECT_EQ(ReadBytes(into / "notes.tar.gz"), "old archive");
  // The dangling link is still listed, since iterating a directory does not need its target.
  EXPECT_EQ(entriesOf(into),
            (std::set<std::string>{"src", "src (1)", "src (2)", "notes.tar.gz", "notes (1).tar.gz",
                                   "notes (2).tar.gz", "notes (3).tar.gz"}));
}

// A single upload still replaces a file of its name, keeping that one's permission bits, and a
// backslash is an ordinary character of a name both ways.
TEST_F(FolderManagerTest, SingleUploadsReplaceTheirNamesakeAndKeepBackslashes) {
  WriteBytes(local.Path() / "run\\me.sh", "new");
  WriteBytes(scratch.Path() / "run\\me.sh", "old content, longer than the new");
  // A newly created file normally has no execute bits, so finding 0750 afterwards means the bits
  // were carried over from this one.
  fs::permissions(scratch.Path() / "run\\me.sh", fs::perms(0750));

  auto up = manager->AddUploadTask((local.Path() / "run\\me.sh").string(), scratch.Path().string());
  ASSERT_TRUE(up) << up.error().Message();
  EXPECT_EQ((*up)->RemotePath, remote("run\\me.sh"));
  ASSERT_EQ(waitFor(*up), "已完成") << (*up)->ErrorMsg;
  EXPECT_EQ(ReadBytes(scratch.Path() / "run\\me.sh"), "new");
  EXPECT_EQ(fs::status(scratch.Path() / "run\\me.sh").permissions(), fs::perms(0750));

  fs::path into = local.Path() / "downloads";
  auto down = manager->AddDownloadTask(remote("run\\me.sh"), into.string());
  ASSERT_TRUE(down) << down.error().Message();
  ASSERT_EQ(waitFor(*down), "已完成") << (*down)->ErrorMsg;
  EXPECT_EQ(ReadBytes(into / "run\\me.sh"), "new");
  EXPECT_EQ(entriesOf(scratch.Path()), std::set<std::string>{"run\\me.sh"});
  EXPECT_EQ(entriesOf(into), std::set<std::string>{"run\\me.sh"});
}

// A folder task is cancelled between files as well as inside one, and takes away what it made.
TEST_F(FolderManagerTest, CancellingAFolderLeavesNothingBehind) {
  fs::path src = local.Path() / "many";
  fs::create_directory(src);
  // Eight files of 4 MiB make 32 MiB. randomBytes seeds itself with the length, so they all hold
  // the same bytes, which is fine as only names and counters are checked.
  for (int i = 0; i < 8; ++i) {
    WriteBytes(src / ("part-" + std::to_string(i)), randomBytes(4 << 20));
  }
  auto up = manager->AddUploadTask(src.string(), scratch.Path().string());
  ASSERT_TRUE(up) << up.error().Message();
  // 5 MiB is more than one file can supply, so a second one has been started when the cancel
  // comes. The helper also returns if the task ends early, and the status check then reports that
  // instead of the test hanging.
  waitUntilTransferred(**up, 5 << 20);
  manager->CancelTask((*up)->ID);
  EXPECT_EQ(waitFor(*up), "已取消");
  // Less than the full 32 MiB shows that the copy stopped short instead of finishing first and
  // being deleted afterwards.
  EXPECT_LT((*up)->TransferredBytes, std::int64_t{32} << 20);
  EXPECT_EQ(entriesOf(scratch.Path()), std::set<std::string>{});

  fs::create_directory(scratch.Path() / "many");
  for (int i = 0; i < 8; ++i) {
    fs::copy_file(src / ("part-" + std::to_string(i)),
                  scratch.Path() / "many" / ("part-" + std::to_string(i)));
  }
  fs::path into = local.Path() / "downloads";
  auto down = manager->AddDownloadTask(remote("many"), into.string());
  ASSERT_TRUE(down) << down.error().Message();
  waitUntilTransferred(**down, 5 << 20);
  manager->CancelTask((*down)->ID);
  EXPECT_EQ(waitFor(*down), "已取消");
  // Only the contents are expected to go: entriesOf throws if the downloads folder itself is
  // missing.
  EXPECT_EQ(entriesOf(into), std::set<std::string>{});
}

}  // namespace
}  // namespace corvane::transfer
