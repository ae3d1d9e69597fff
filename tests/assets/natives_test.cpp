#include "assets/natives.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "gzip.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"

namespace corvane::assets::natives {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::ScopedEnv;
using testing::WriteBytes;

Bytes bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

size_t occurrences(const std::string& text, std::string_view part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// A home and cache of the test's own, and no BusyBox named by the environment.
class BusyboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(CarriedBusybox().gz.empty()) << "the build carries none";
    fs::create_directories(home.Path() / "tmp");
  }
  std::string cached() const {
    return (fs::path(CacheFolders(CarriedBusybox().digest).front()) / "busybox").string();
  }

  testing::TempHome home;
  ScopedEnv cache{"XDG_CACHE_HOME", (home.Path() / "cache").string()};
  ScopedEnv temp{"TMPDIR", (home.Path() / "tmp").string()};
  ScopedEnv runtime{"XDG_RUNTIME_DIR", std::nullopt};
  ScopedEnv named{"CORVANE_BUSYBOX", std::nullopt};
};

fs::perms permsOf(const fs::path& path) {
  return fs::symlink_status(path).permissions() & fs::perms::all;
}

TEST_F(BusyboxTest, ExtractsAVerifiedCopyIntoTheCacheNamedByItsDigest) {
  const std::string digest = CarriedBusybox().digest;
  ASSERT_EQ(digest.size(), 64u);
  EXPECT_EQ(cached(), (home.Path() / "cache/corvane/natives" / digest / "busybox").string());

  ::testing::internal::CaptureStderr();
  auto path = EnsureBusybox();
  std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(path) << path.error().Message();
  EXPECT_EQ(*path, cached());
  EXPECT_TRUE(verifyFile(*path, digest));
  EXPECT_EQ(ReadBytes(*path), ReadBytes("/bin/busybox"));
  EXPECT_EQ(fs::status(*path).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_NE(log.find("natives: successfully extracted embedded busybox to " + cached()),
            std::string::npos)
      << log;

  // A verified copy is used as it is.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(EnsureBusybox().value(), cached());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(Ensure());
}

// Someone else's folder, or a link into a shared one, could have its program swapped between the
// check and the start: a copy there is never used, even a verified one.
TEST_F(BusyboxTest, OnlyFoldersOfTheUsersAloneAreUsed) {
  const fs::path base = home.Path() / "cache/corvane";
  const fs::path shared = home.Path() / "tmp/corvane";
  fs::create_directories(shared / "natives" / CarriedBusybox().digest);
  fs::permissions(shared, fs::perms::all);
  fs::copy_file("/bin/busybox", shared / "natives" / CarriedBusybox().digest / "busybox");
  fs::create_directories(base.parent_path());
  fs::create_directory_symlink(shared, base);
  const fs::path runtimeDir = home.Path() / "run";
  fs::create_directory(runtimeDir);
  fs::permissions(runtimeDir, fs::perms::owner_all);
  ScopedEnv run{"XDG_RUNTIME_DIR", runtimeDir.string()};

  auto path = EnsureBusybox();
  ASSERT_TRUE(path) << path.error().Message();
  EXPECT_EQ(fs::path(*path).parent_path().parent_path().parent_path(), runtimeDir / "corvane");
  EXPECT_EQ(permsOf(runtimeDir / "corvane"), fs::perms::owner_all);
  EXPECT_EQ(permsOf(runtimeDir / "corvane/natives"), fs::perms::owner_all);

  fs::remove(base);
  fs::remove_all(runtimeDir / "corvane");
  if (::geteuid() != 0) {
    GTEST_SKIP() << "giving a folder to another user needs root";
  }
  fs::create_directories(fs::path(cached()).parent_path());
  fs::copy_file("/bin/busybox", cached());
  ASSERT_EQ(::chown(base.c_str(), 65534, 65534), 0);
  EXPECT_EQ(EnsureBusybox().value(),
            (runtimeDir / "corvane/natives" / CarriedBusybox().digest / "busybox").string());
}

TEST_F(BusyboxTest, AnOpenFolderOfOursIsClosedAndNoSharedFolderIsTried) {
  fs::create_directories(home.Path() / "cache/corvane");
  fs::permissions(home.Path() / "cache/corvane", fs::perms::all);
  EXPECT_EQ(EnsureBusybox().value(), cached());
  EXPECT_EQ(permsOf(home.Path() / "cache/corvane"), fs::perms::owner_all);
  EXPECT_TRUE(fs::is_empty(home.Path() / "tmp"));

  // Without a cache of ours and a runtime folder there is nowhere safe to put it.
  ScopedEnv noCache{"XDG_CACHE_HOME", (home.Path() / "tmp/open").string()};
  fs::create_directories(home.Path() / "tmp/open");
  fs::permissions(home.Path() / "tmp/open", fs::perms::all);
  EXPECT_FALSE(EnsureBusybox());
}

TEST_F(BusyboxTest, ATruncatedCachedCopyIsReplaced) {
  fs::create_directories(fs::path(cached()).parent_path());
  const std::string whole = ReadBytes("/bin/busybox");
  WriteBytes(cached(), whole.substr(0, whole.size() / 2));
  ASSERT_FALSE(verifyFile(cached(), CarriedBusybox().digest));

  EXPECT_EQ(EnsureBusybox().value(), cached());
  EXPECT_TRUE(verifyFile(cached(), CarriedBusybox().digest));
}

TEST_F(BusyboxTest, TheVariableWinsWhenSomethingIsThereAndIsSkippedWhenNot) {
  const std::string mine = (home.Path() / "my-busybox").string();
  WriteBytes(mine, "not verified");
  {
    ScopedEnv set{"CORVANE_BUSYBOX", mine};
    EXPECT_EQ(EnsureBusybox().value(), mine);
    EXPECT_FALSE(fs::exists(cached()));
  }
  ScopedEnv missing{"CORVANE_BUSYBOX", (home.Path() / "nowhere").string()};
  EXPECT_EQ(EnsureBusybox().value(), cached());
}

TEST_F(BusyboxTest, ConcurrentCallersShareOneExtraction) {
  std::vector<std::string> paths(6);
  ::testing::internal::CaptureStderr();
  {
    std::vector<std::jthread> callers;
    for (std::string& path : paths) {
      callers.emplace_back([&path] { path = EnsureBusybox().value_or("failed"); });
    }
  }
  std::string log = ::testing::internal::GetCapturedStderr();
  for (const std::string& path : paths) {
    EXPECT_EQ(path, cached());
  }
  EXPECT_EQ(occurrences(log, "natives: successfully extracted embedded busybox"), 1u) << log;
  EXPECT_TRUE(verifyFile(cached(), CarriedBusybox().digest));
}

TEST_F(BusyboxTest, AProgramThatCannotBeWrittenAnywhereIsAnError) {
  CarriedProgram broken{"tool", "tool", bytesOf("payload"), std::string(64, '0'), "NO_SUCH_VAR"};
  auto path = EnsureProgram(broken);
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error().Message(), "tool not found or failed to extract");
  EXPECT_EQ(
      EnsureProgram({"tool", "tool", {}, std::string(64, '0'), "NO_SUCH_VAR"}).error().Message(),
      "tool not found or failed to extract");
}

TEST(WriteDecompressedBytes, InflatesGzipAndWritesOtherDataAsItIs) {
  testing::TempDir dir;
  std::string text;
  for (int i = 0; i < 50000; ++i) {
    text += std::to_string(i) + ",";
  }
  const auto gz = testing::Gzip(text);
  const std::string inflated = (dir.Path() / "inflated").string();
  ASSERT_TRUE(writeDecompressedBytes(inflated, gz, 0755));
  EXPECT_EQ(ReadBytes(inflated), text);
  EXPECT_EQ(fs::status(inflated).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);

  const std::string plain = (dir.Path() / "plain").string();
  WriteBytes(plain, "a much longer earlier content");
  ASSERT_TRUE(writeDecompressedBytes(plain, bytesOf("not gzip"), 0755));
  EXPECT_EQ(ReadBytes(plain), "not gzip");

  auto truncated = gz;
  truncated.resize(gz.size() / 2);
  EXPECT_FALSE(writeDecompressedBytes((dir.Path() / "cut").string(), truncated, 0755));
  EXPECT_FALSE(writeDecompressedBytes((dir.Path() / "no/such/dir").string(), gz, 0755));
}

TEST(VerifyFile, ComparesTheWholeDigestExactly) {
  testing::TempDir dir;
  const std::string file = (dir.Path() / "abc").string();
  WriteBytes(file, "abc");
  const std::string sha = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  EXPECT_TRUE(verifyFile(file, sha));
  std::string upper = sha;
  upper[0] = 'B';
  EXPECT_FALSE(verifyFile(file, upper));
  EXPECT_FALSE(verifyFile(file, sha.substr(0, 63)));
  EXPECT_FALSE(verifyFile((dir.Path() / "missing").string(), sha));
}

}  // namespace
}  // namespace corvane::assets::natives
