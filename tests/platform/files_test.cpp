/*
 * Exercises directory creation, whole-file reads and writes, and home lookup against the real file
 * system, then checks modes and contents there rather than trusting return values alone.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/dirs.h"
#include "support/temp_home.h"

namespace corvane::platform {
namespace {

using corvane::testing::ReadBytes;
using corvane::testing::TempDir;

mode_t modeOf(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  // Keeps the permission, setuid, setgid and sticky bits and drops the file type, so results
  // compare directly with octal modes.
  return st.st_mode & 07777;
}

TEST(Files, MakeDirsCreatesMissingAncestorsWithTheModeAndKeepsExistingOnes) {
  TempDir dir;
  ::chmod(dir.Path().c_str(), 0711);
  // The umask belongs to the whole process, so it is restored before the first ASSERT, which would
  // return early and leave it at 0.
  mode_t old = ::umask(0);
  auto made = MakeDirs((dir.Path() / "a" / "b" / "c").string(), 0700);
  ::umask(old);
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(modeOf(dir.Path() / "a"), 0700u);
  EXPECT_EQ(modeOf(dir.Path() / "a" / "b" / "c"), 0700u);
  // 0711 differs from the requested 0700, so a change to the existing folder would show.
  EXPECT_EQ(modeOf(dir.Path()), 0711u);
  EXPECT_TRUE(MakeDirs(dir.Path().string(), 0700));

  testing::WriteBytes(dir.Path() / "file", "x");
  auto blocked = MakeDirs((dir.Path() / "file" / "sub").string(), 0755);
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), "mkdir " + (dir.Path() / "file").string() + ": Not a directory");
}

TEST(Files, WriteFileAtomicReplacesContentAndMode) {
  TempDir dir;
  auto file = dir.Path() / "key";
  // Longer than the new content, so a leftover tail would show in the comparison.
  testing::WriteBytes(file, "old content that is longer");
  ::chmod(file.c_str(), 0644);
  ASSERT_TRUE(WriteFileAtomic(file.string(), "new", 0600));
  EXPECT_EQ(ReadBytes(file), "new");
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1)
      << "no temporary file is left behind";

  auto missing = ReadWholeFile((dir.Path() / "missing").string());
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("No such file or directory"), std::string::npos);
}

TEST(Dirs, HomeComesFromTheEnvironmentElseThePasswordDatabase) {
  testing::TempHome home;
  EXPECT_EQ(HomeDir().value(), home.Path().string());
  ::unsetenv("HOME");
  auto fallback = HomeDir();
  ASSERT_TRUE(fallback) << fallback.error();
  EXPECT_FALSE(fallback->empty());
}

}  // namespace
}  // namespace corvane::platform
