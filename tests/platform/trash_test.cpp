#include "platform/trash.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/temp_home.h"
#include "support/trash_home.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

// The trash of the user's data folder: a file and a folder move there whole,
// each with the record the file manager restores it from; a link goes itself.
TEST(Trash, FilesFoldersAndLinksGoToTheUsersTrashRestorably) {
  const fs::path trash = testing::TrashDataHome() / "Trash";
  testing::TempDir dir;
  const fs::path work = dir.Path() / "work";
  fs::create_directories(work / "folder" / "inner");
  testing::WriteBytes(work / "folder" / "inner" / "f.txt", "x");
  testing::WriteBytes(work / "notes.txt", "keep me");
  testing::WriteBytes(dir.Path() / "target.txt", "pointed at");
  fs::create_symlink(dir.Path() / "target.txt", work / "link");

  for (const char* name : {"notes.txt", "folder", "link"}) {
    ASSERT_TRUE(MoveToTrash((work / name).string())) << name;
  }
  EXPECT_TRUE(fs::is_empty(work));
  EXPECT_EQ(testing::ReadBytes(trash / "files" / "notes.txt"), "keep me");
  EXPECT_EQ(testing::ReadBytes(trash / "files" / "folder" / "inner" / "f.txt"), "x");
  EXPECT_TRUE(fs::is_symlink(trash / "files" / "link"));
  EXPECT_EQ(testing::ReadBytes(dir.Path() / "target.txt"), "pointed at");
  std::string info = testing::ReadBytes(trash / "info" / "notes.txt.trashinfo");
  EXPECT_NE(info.find("Path=" + (work / "notes.txt").string()), std::string::npos) << info;
}

TEST(Trash, AMissingEntryIsAnErrorThatIsNotAMissingTrash) {
  testing::TempDir dir;
  auto trashed = MoveToTrash((dir.Path() / "missing").string());
  ASSERT_FALSE(trashed);
  EXPECT_FALSE(trashed.error().noTrash);
  EXPECT_FALSE(trashed.error().message.empty());
}

// The desktop offers no trash on system mounts such as /dev/shm: the entry stays and the error
// says a trash is missing, so the caller can offer a permanent delete.
TEST(Trash, ASystemMountHasNoTrashAndKeepsTheEntry) {
  const fs::path shm = "/dev/shm";
  const fs::path probe = shm / ("corvane-trash-" + std::to_string(::getpid()));
  std::error_code made;
  if (!fs::create_directory(probe, made) || made) {
    GTEST_SKIP() << "no writable /dev/shm here";
  }
  testing::WriteBytes(probe / "f.txt", "x");
  auto trashed = MoveToTrash((probe / "f.txt").string());
  const bool kept = fs::exists(probe / "f.txt");
  fs::remove_all(probe);
  ASSERT_FALSE(trashed);
  EXPECT_TRUE(trashed.error().noTrash) << trashed.error().message;
  EXPECT_TRUE(kept);
}

}  // namespace
}  // namespace corvane::platform
