/*
 * Runs EditorFile against real files: remote ones served by a test sshd over SFTP, and local ones
 * through a session that is never started. A typical test writes a file, loads it, appends to the
 * Buffer, saves, and compares the bytes on disk with what it expects. Loads and saves run in the
 * background and report through fields such as Loading, Saving, SaveErr and Refusal, which the
 * helpers read under the file's mu. Each step has to wait for Loading or Saving to drop before its
 * outcome means anything. Questions for the user are fetched with TakeQuestion, which removes
 * them.
 */
#include "session/editor_file.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "core/ssh/ssh_test_support.h"
#include "session/remote_session_support.h"
#include "support/delay_relay.h"
#include "support/sshd.h"
#include "support/temp_home.h"
#include "support/wait.h"

namespace corvane::session {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Size, mode and kind keep their defaults, so a refusal in these tests cannot come from the entry:
// the editor has to look at the file itself.
sftp::FileEntry entryOf(const fs::path& path) {
  sftp::FileEntry entry;
  entry.Name = path.filename().string();
  entry.Path = path.string();
  return entry;
}

// The result is the raw 32-byte digest, not hex. Comparing digests keeps a mismatch in a 5 MiB
// file from printing megabytes.
std::string sha256(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<char*>(digest), length);
}

// Printable lines, so the file is text however long.
std::string textOf(size_t size) {
  // Seeding with the size makes the text repeatable: the same call that filled the file later
  // rebuilds the expected content.
  std::mt19937 gen(static_cast<unsigned>(size));
  std::string out(size, ' ');
  for (size_t i = 0; i < size; ++i) {
    // Indexes 79, 159 and so on become line ends; the other bytes are '!' plus 0 to 89, which
    // stays between '!' and 'z'.
    out[i] = i % 80 == 79 ? '\n' : static_cast<char>('!' + gen() % 90);
  }
  return out;
}

// Needs a finished, successful load, since Buffer is null after a refusal.
void append(EditorFile& file, std::string_view text) {
  std::lock_guard lock(file.mu);
  file.Buffer->Insert(file.Buffer->End(), text);
}

// Returns a copy, which stays usable after the lock is gone. For Buffer that copies the pointer,
// not the text.
template <class T>
T read(EditorFile& file, T EditorFile::*field) {
  std::lock_guard lock(file.mu);
  return file.*field;
}

// Files of the test sshd's machine opened through a connected remote session.
class RemoteEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Started());
    s = testing::ConnectedSession(server, dir.Path(), "id_editor");
    ASSERT_TRUE(s->isConnected());
  }
  void TearDown() override { s->Disconnect(); }

  // Waits for the load to end but does not judge it: callers look at LoadErr, Refusal or Buffer
  // themselves.
  std::shared_ptr<EditorFile> load(const fs::path& path) {
    auto file = std::make_shared<EditorFile>(s, entryOf(path));
    file->LoadAsync();
    EXPECT_TRUE(testing::WaitFor([&] { return !read(*file, &EditorFile::Loading); }, 30s));
    return file;
  }

  void save(EditorFile& file) {
    file.Save();
    // Saving must already be set when Save returns. Otherwise the wait below would pass at once,
    // before the save had run.
    ASSERT_TRUE(read(file, &EditorFile::Saving));
    ASSERT_TRUE(testing::WaitFor([&] { return !read(file, &EditorFile::Saving); }, 30s));
    EXPECT_EQ(read(file, &EditorFile::SaveErr), "");
  }

  // Members are destroyed in reverse order, so the session goes before the folder and the server
  // it uses.
  testing::SshServer server;
  testing::TempDir dir;
  std::shared_ptr<TerminalSession> s;
};

TEST_F(RemoteEditor, FilesUpToTheLimitComeBackByteForByteAfterAnEdit) {
  // The sizes are 0, 261120, 262145 (one byte past 256 KiB) and 5242880 bytes. The last one still
  // loads, and its five-byte tail makes the save 5242885 bytes, which must go through as well.
  for (size_t size : {size_t{0}, size_t{255} << 10, (size_t{256} << 10) + 1, size_t{5} << 20}) {
    SCOPED_TRACE(size);
    const fs::path path = dir.Path() / ("edit-" + std::to_string(size) + ".txt");
    testing::WriteBytes(path, textOf(size));
    // Set before the load, so the permission check further down shows that a save keeps the file's
    // mode.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    auto file = load(path);
    ASSERT_EQ(read(*file, &EditorFile::LoadErr), "");
    append(*file, "tail\n");
    save(*file);
    EXPECT_EQ(sha256(testing::ReadBytes(path)), sha256(textOf(size) + "tail\n"));
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
    EXPECT_TRUE(read(*file, &EditorFile::SaveNotice).starts_with("已保存 "));
    EXPECT_FALSE(file->IsModified());
  }
}

TEST_F(RemoteEditor, AFileOverTheLimitOrNotRegularIsRefusedBeforeItIsOpened) {
  const fs::path huge = dir.Path() / "huge.log";
  // 6000000 bytes is above 5 MiB, which is 5242880.
  testing::WriteBytes(huge, std::string(6'000'000, 'x'));
  const fs::path pipe = dir.Path() / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  struct Case {
    fs::path path;
    ReadRefusal refusal;
    std::string text;
  };
  for (const Case& c : {Case{huge, ReadRefusal::OverLimit, "文件大小超过编辑上限 (最大允许 5 MB)"},
                        Case{pipe, ReadRefusal::NotRegularFile, "不是普通文件，无法编辑"},
                        Case{dir.Path(), ReadRefusal::NotRegularFile, "不是普通文件，无法编辑"}}) {
    SCOPED_TRACE(c.path);
    auto file = load(c.path);
    // A refusal is not an error: LoadErr stays empty, Refusal says why and no Buffer is made.
    EXPECT_EQ(read(*file, &EditorFile::LoadErr), "");
    EXPECT_EQ(read(*file, &EditorFile::Refusal), c.refusal);
    // Neither of these texts shows the file's size, so 0 will do.
    EXPECT_EQ(RefusalText(c.refusal, 0), c.text);
    EXPECT_EQ(read(*file, &EditorFile::Buffer), nullptr);
  }
}

TEST_F(RemoteEditor, ASaveOverAnOutsideChangeAsksAndWritesOnlyWhenToldToOverwrite) {
  const fs::path path = dir.Path() / "notes.txt";
  testing::WriteBytes(path, "one\n");
  auto file = load(path);
  append(*file, "mine\n");
  save(*file);
  // A save has to update what the editor remembers of the file on disk, or the next one would take
  // its own write for somebody else's.
  EXPECT_EQ(file->TakeQuestion(), EditorQuestion::None) << "our own save is no outside change";
  append(*file, "mine again\n");
  // The file grows from 9 to 16 bytes, so the change does not rest on a timestamp alone.
  testing::WriteBytes(path, "one\nmine\ntheirs\n");

  file->Save();
  ASSERT_TRUE(testing::WaitFor([&] { return !read(*file, &EditorFile::Saving); }, 30s));
  EXPECT_EQ(file->TakeQuestion(), EditorQuestion::ChangedOutside);
  EXPECT_EQ(file->TakeQuestion(), EditorQuestion::None) << "asked once";
  EXPECT_EQ(testing::ReadBytes(path), "one\nmine\ntheirs\n");
  EXPECT_TRUE(file->IsModified());

  // Writes the whole buffer without asking again: "theirs" is lost and both of our lines are
  // there.
  file->Overwrite();
  ASSERT_TRUE(testing::WaitFor([&] { return !read(*file, &EditorFile::Saving); }, 30s));
  EXPECT_EQ(testing::ReadBytes(path), "one\nmine\nmine again\n");
  EXPECT_FALSE(file->IsModified());
}

TEST_F(RemoteEditor, WithoutItsFileChannelNothingLoadsOrSaves) {
  const fs::path path = dir.Path() / "a.txt";
  testing::WriteBytes(path, "a\n");
  auto file = load(path);
  append(*file, "b\n");
  // Disconnecting after the load leaves a filled buffer with an unsaved edit, which the failing
  // save must not drop.
  s->Disconnect();
  file->Save();
  ASSERT_TRUE(testing::WaitFor([&] { return !read(*file, &EditorFile::Saving); }));
  EXPECT_EQ(read(*file, &EditorFile::SaveErr), "SFTP 服务未连接");
  EXPECT_TRUE(file->IsModified()) << "the edits stay, marked unsaved";
  file->LoadAsync();
  ASSERT_TRUE(testing::WaitFor([&] { return !read(*file, &EditorFile::Loading); }));
  EXPECT_EQ(read(*file, &EditorFile::LoadErr), "SFTP 文件通道未连接");
}

// Local files of a session that never starts: reading and writing need no shell.
class LocalEditor : public ::testing::Test {
 protected:
  std::shared_ptr<EditorFile> load(const fs::path& path) {
    auto host = std::make_shared<model::Host>();
    host->Name = "本地";
    host->AuthType = model::auth_type::Local;
    // The session is built but not started; the Local type alone sends reads and writes to this
    // machine's file system.
    auto file = std::make_shared<EditorFile>(NewTerminalSession(host), entryOf(path));
    file->LoadAsync();
    EXPECT_TRUE(testing::WaitFor([&] { return !read(*file, &EditorFile::Loading); }, 30s));
    return file;
  }

  testing::TempDir dir;
};

// A device without end or a pipe without a writer would hold a reading thread for ever.
TEST_F(LocalEditor, OnlyRegularFilesAreReadAndSpecialOnesAreNeverWaitedOn) {
  const fs::path pipe = dir.Path() / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const fs::path link = dir.Path() / "zero";
  // The link has an ordinary name in an ordinary folder, yet reading through it would never end,
  // so it must be refused like the device itself.
  fs::create_symlink("/dev/zero", link);
  for (const fs::path& path :
       {fs::path("/dev/zero"), fs::path("/dev/urandom"), pipe, link, dir.Path()}) {
    SCOPED_TRACE(path);
    auto file = load(path);
    EXPECT_EQ(read(*file, &EditorFile::Refusal), ReadRefusal::NotRegularFile);
    EXPECT_EQ(read(*file, &EditorFile::LoadErr), "");
    EXPECT_EQ(read(*file, &EditorFile::Buffer), nullptr);
  }
}

TEST_F(LocalEditor, AFileOverFiftyMebibytesIsReadOnlyOnceAgreedTo) {
  const fs::path path = dir.Path() / "big.log";
  testing::WriteBytes(path, "x");
  // Growing the one-byte file leaves a hole that reads as zeros, so the size is one byte over the
  // threshold while hardly any disk is used.
  fs::resize_file(path, kLargeLocalFile + 1);
  auto file = load(path);
  EXPECT_EQ(read(*file, &EditorFile::Refusal), ReadRefusal::NeedsConsent);
  EXPECT_EQ(RefusalText(ReadRefusal::NeedsConsent, read(*file, &EditorFile::RefusedSize)),
            "文件较大 (50.0 MB)，确定要打开吗？");
  // The consent has to be given before the load is started again, or the same refusal would come
  // back.
  file->AgreeToLargeSize();
  file->LoadAsync();
  ASSERT_TRUE(testing::WaitFor([&] { return !read(*file, &EditorFile::Loading); }, 30s));
  EXPECT_EQ(read(*file, &EditorFile::Refusal), ReadRefusal::None);
  EXPECT_TRUE(read(*file, &EditorFile::IsBinary)) << "read whole: the zeros of its hole";
}

TEST_F(LocalEditor, AReloadOverUnsavedEditsWaitsForAnAnswer) {
  const fs::path path = dir.Path() / "a.txt";
  testing::WriteBytes(path, "a\n");
  auto file = load(path);
  // With no unsaved edits this starts a load straight away, so the test waits for it before
  // editing the buffer.
  file->RequestReload();
  EXPECT_EQ(file->TakeQuestion(), EditorQuestion::None) << "nothing to lose: reloaded at once";
  ASSERT_TRUE(testing::WaitFor([&] { return !read(*file, &EditorFile::Loading); }, 30s));
  append(*file, "b\n");
  file->RequestReload();
  EXPECT_EQ(file->TakeQuestion(), EditorQuestion::ReloadOverEdits);
  // No load may start until the question is answered, or the edit would be gone already.
  EXPECT_FALSE(read(*file, &EditorFile::Loading));
  EXPECT_TRUE(file->IsModified());
}

TEST_F(LocalEditor, ASaveOverAnOutsideChangeAsksAndLeavesTheFile) {
  const fs::path path = dir.Path() / "b.txt";
  testing::WriteBytes(path, "b\n");
  auto file = load(path);
  append(*file, "mine\n");
  // Grows the file from 2 to 9 bytes behind the editor's back, after the load took note of it.
  testing::WriteBytes(path, "b\ntheirs\n");
  file->Save();
  ASSERT_TRUE(testing::WaitFor([&] { return !read(*file, &EditorFile::Saving); }, 30s));
  EXPECT_EQ(file->TakeQuestion(), EditorQuestion::ChangedOutside);
  EXPECT_EQ(testing::ReadBytes(path), "b\ntheirs\n");
  EXPECT_TRUE(file->IsModified());
}

// Over a long link a save is still running when the user saves again and types on.
TEST(RelayedEditor, ASaveOrReloadWhileASaveRunsStartsNothingAndLaterEditsStayUnsaved) {
  testing::SshServer server;
  testing::TempDir dir;
  // Traffic passes through the relay with a 100 ms delay, which keeps the save running while the
  // following steps are made.
  testing::DelayRelay relay(server.Port(), 100ms);
  auto key = server.MakeUserKey("id_relayed_editor", "ed25519", false, "");
  auto host = ssh::testing::keyHost(server, key);
  host->Port = relay.Port();
  auto s = NewTerminalSession(host);
  s->dialOptions = ssh::testing::trustingOptions(server, dir.Path());
  // The client connects to the relay's port, so the server's key must be listed under that port;
  // known_hosts writes such ports as [host]:port. The temporary stream is closed at the end of
  // this statement, before Start can read the file.
  std::ofstream(s->dialOptions.knownHostsFile)
      << "[127.0.0.1]:" << relay.Port() << " " << server.HostPublicKey() << "\n";
  s->Start();
  ASSERT_TRUE(testing::WaitFor([&] { return s->isConnected(); }, 30s));

  const fs::path path = dir.Path() / "slow.txt";
  testing::WriteBytes(path, "one\n");
  auto file = std::make_shared<EditorFile>(s, entryOf(path));
  file->LoadAsync();
  ASSERT_TRUE(testing::WaitFor([&] { return !read(*file, &EditorFile::Loading); }, 30s));
  append(*file, "two\n");
  file->Save();
  ASSERT_TRUE(read(*file, &EditorFile::Saving));
  // Typed after the save began: it must stay out of the written bytes and leave the buffer
  // modified when the save ends.
  append(*file, "three\n");
  file->Save();       // refused: a save runs
  file->LoadAsync();  // refused too: a reload would take the buffer the save marks saved
  EXPECT_FALSE(read(*file, &EditorFile::Loading));
  ASSERT_TRUE(testing::WaitFor([&] { return !read(*file, &EditorFile::Saving); }, 30s));
  EXPECT_EQ(read(*file, &EditorFile::SaveErr), "");
  EXPECT_EQ(testing::ReadBytes(path), "one\ntwo\n");
  EXPECT_TRUE(file->IsModified()) << "what was typed during the save is not on the server";
  s->Disconnect();
}

}  // namespace
}  // namespace corvane::session
