#include "core/transfer/save.h"

#include <sys/stat.h>
#include <unistd.h>

#include "core/transfer/manager_fixture.h"
#include "support/wait.h"

namespace corvane::transfer {
namespace {

namespace fs = std::filesystem;
using corvane::testing::ReadBytes;
using corvane::testing::WriteBytes;
using namespace testing;

constexpr uid_t kOtherOwner = 65534;  // nobody

mode_t bitsOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

uid_t ownerOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_uid;
}

// What a save may leave beside the file: nothing once it has returned.
std::set<std::string> strays(const fs::path& dir) {
  std::set<std::string> found;
  for (const std::string& name : entriesOf(dir)) {
    if (name.find(".corvane-") != std::string::npos) {
      found.insert(name);
    }
  }
  return found;
}

using Save = std::function<util::Result<SaveMethod>(const std::string&, std::string_view)>;

class SaveTest : public sftp::testing::SftpTest, public ::testing::WithParamInterface<bool> {
 protected:
  // The remote client or the local file system, as the parameter says.
  Save save() {
    if (GetParam()) {
      return [this](const std::string& path, std::string_view text) {
        return SaveRemoteFile(*sftp, path, text);
      };
    }
    return [](const std::string& path, std::string_view text) { return SaveLocalFile(path, text); };
  }
};

INSTANTIATE_TEST_SUITE_P(RemoteAndLocal, SaveTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Remote" : "Local"; });

TEST_P(SaveTest, ContentOfEverySizeArrivesWholeAndReplacesTheOld) {
  for (size_t size : {size_t{0}, size_t{255} << 10, (size_t{256} << 10) + 1, size_t{5} << 20}) {
    SCOPED_TRACE(size);
    const fs::path path = scratch.Path() / ("file-" + std::to_string(size));
    WriteBytes(path, "old content that is longer than nothing");
    const std::string text = randomBytes(size);
    auto saved = save()(path.string(), text);
    ASSERT_TRUE(saved) << saved.error().Message();
    EXPECT_EQ(*saved, SaveMethod::Replaced);
    EXPECT_EQ(sha256(ReadBytes(path)), sha256(text));
  }
  EXPECT_EQ(strays(scratch.Path()), std::set<std::string>{});
}

TEST_P(SaveTest, TheFileKeepsItsBitsAndALinkStaysALink) {
  const fs::path real = scratch.Path() / "run.sh";
  const fs::path link = scratch.Path() / "link.sh";
  WriteBytes(real, "echo old\n");
  ASSERT_EQ(::chmod(real.c_str(), 0750), 0);
  fs::create_symlink(real, link);

  auto saved = save()(link.string(), "echo new\n");
  ASSERT_TRUE(saved) << saved.error().Message();
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadBytes(real), "echo new\n");
  EXPECT_EQ(bitsOf(real), 0750u);

  const fs::path fresh = scratch.Path() / "fresh.txt";
  ASSERT_TRUE(save()(fresh.string(), "new"));
  EXPECT_EQ(ReadBytes(fresh), "new");
  EXPECT_EQ(bitsOf(fresh) & 0600, 0600u) << "a new file is the owner's to read and write";
  EXPECT_EQ(strays(scratch.Path()), std::set<std::string>{});
}

// A replacement would belong to us: another user's file stays theirs, given away where we may
// (locally, as root here) or else written into in place (the server gives no way to).
TEST_P(SaveTest, AnotherUsersFileKeepsItsOwner) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "giving a file away needs root";
  }
  const fs::path path = scratch.Path() / "theirs.conf";
  WriteBytes(path, "a = 1\nb = 2\n");
  ASSERT_EQ(::chown(path.c_str(), kOtherOwner, kOtherOwner), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);

  auto saved = save()(path.string(), "a = 3\n");
  ASSERT_TRUE(saved) << saved.error().Message();
  EXPECT_EQ(*saved, GetParam() ? SaveMethod::InPlace : SaveMethod::Replaced);
  EXPECT_EQ(ReadBytes(path), "a = 3\n");
  EXPECT_EQ(ownerOf(path), kOtherOwner);
  EXPECT_EQ(strays(scratch.Path()), std::set<std::string>{});
}

TEST_P(SaveTest, AFailedSaveLeavesTheFileAndNothingBeside) {
  const fs::path dir = scratch.Path() / "folder";
  fs::create_directories(dir);
  auto saved = save()(dir.string(), "text");
  EXPECT_FALSE(saved);
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_EQ(strays(scratch.Path()), std::set<std::string>{});
}

// Bits the user set to keep a file from being written are kept to, by root as by anyone: for
// our own file the owner's write bit, for another's at least someone's.
TEST_P(SaveTest, AFileWithoutWriteBitsForUsIsRefusedAndLeftAsItWas) {
  for (mode_t bits : {0444, 0464, 0400}) {
    SCOPED_TRACE(bits);
    const fs::path path = scratch.Path() / "locked.conf";
    WriteBytes(path, "kept\n");
    ASSERT_EQ(::chmod(path.c_str(), bits), 0);
    auto saved = save()(path.string(), "replaced\n");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().Message(), "文件是只读的");
    EXPECT_EQ(ReadBytes(path), "kept\n");
    EXPECT_EQ(bitsOf(path), bits);
    EXPECT_EQ(strays(scratch.Path()), std::set<std::string>{});
    fs::remove(path);
  }
}

class RemoteSave : public sftp::testing::SftpTest {};

TEST_F(RemoteSave, RemovesTheTemporariesAnEarlierSaveOfItsFileLeftBeside) {
  const fs::path path = scratch.Path() / "notes.txt";
  WriteBytes(path, "old\n");
  const std::set<std::string> others = {
      ".notes.txt.corvane-12345678.part",      // not our random part
      ".notes.txt.corvane-0123456789ab.tmp",   // not our ending
      ".other.txt.corvane-0123456789ab.part",  // another file's
      "notes.txt.corvane-0123456789ab.part",   // not hidden
  };
  for (const std::string& name : others) {
    WriteBytes(scratch.Path() / name, "someone's");
  }
  WriteBytes(scratch.Path() / ".notes.txt.corvane-0123456789ab.part", "cut off");
  WriteBytes(scratch.Path() / ".notes.txt.corvane-ba9876543210.part", "cut off too");

  auto saved = SaveRemoteFile(*sftp, path.string(), "new\n");
  ASSERT_TRUE(saved) << saved.error().Message();
  EXPECT_EQ(ReadBytes(path), "new\n");
  EXPECT_EQ(strays(scratch.Path()), others);
}

// The server going away in the middle of a save leaves the file as it was, whole.
TEST_F(RelayedManagerTest, ASaveCutOffByTheServerLeavesTheOldContentWhole) {
  const fs::path path = scratch.Path() / "config.yaml";
  const std::string old = randomBytes(size_t{1} << 20);
  WriteBytes(path, old);
  auto saving = std::async(std::launch::async, [&] {
    return SaveRemoteFile(*sftp, path.string(), randomBytes(size_t{32} << 20));
  });
  ASSERT_TRUE(corvane::testing::WaitFor([&] {
    for (const auto& entry : fs::directory_iterator(scratch.Path())) {
      if (entry.path().filename().string().find(".corvane-") != std::string::npos &&
          entry.file_size() > 0) {
        return true;
      }
    }
    return false;
  }));
  server->KillSessions();
  EXPECT_FALSE(saving.get());
  EXPECT_EQ(sha256(ReadBytes(path)), sha256(old));
}

}  // namespace
}  // namespace corvane::transfer
