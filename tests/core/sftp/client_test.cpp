/*
 * Runs the SFTP client against a server that sees the same disk as the test. Files are set up in
 * `scratch` directly and used through `sftp`, or the other way round, with `remote` turning a name
 * into the path to ask for, so the disk and the client check each other. The cases cover listings,
 * size limits, creating and renaming, ranges over several channels, closing, and use by several
 * threads at once. Several compare exact error texts, so rewording a message breaks them.
 */
#include "core/sftp/client.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <future>

#include "core/sftp/sftp_fixture.h"
#include "support/temp_home.h"

namespace corvane::sftp {
namespace {

using corvane::testing::ReadBytes;
using corvane::testing::WriteBytes;
using testing::SftpTest;

std::vector<std::string> names(const std::vector<FileEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) {
    out.push_back(e.Name);
  }
  return out;
}

// Returns a reference into the list, so the list must outlive it. A missing name throws, which
// fails the test.
const FileEntry& find(const std::vector<FileEntry>& entries, const std::string& name) {
  for (const auto& e : entries) {
    if (e.Name == name) {
      return e;
    }
  }
  throw std::runtime_error("no entry " + name);
}

TEST_F(SftpTest, ListingSortsFollowsLinksAndKeepsHiddenNames) {
  auto dir = scratch.Path();
  WriteBytes(dir / "b", "bb");
  WriteBytes(dir / "A", std::string(1536, 'a'));
  WriteBytes(dir / ".hidden", "");
  std::filesystem::create_directory(dir / "Z");
  std::filesystem::create_directory(dir / "m");
  std::filesystem::create_directory_symlink(dir / "m", dir / "link-to-dir");
  std::filesystem::create_symlink(dir / "missing", dir / "dangling");

  // The untidy path is cleaned before use: entry paths come back without the extra slashes and
  // dot.
  auto entries = sftp->ListDirectory(scratch.Path().string() + "//./");
  ASSERT_TRUE(entries) << entries.error().Message();
  // Directories come first, a link to one counting as a directory, then the rest. Each group is
  // sorted without regard to case: m before Z, A before b.
  EXPECT_EQ(names(*entries),
            (std::vector<std::string>{"link-to-dir", "m", "Z", ".hidden", "A", "b", "dangling"}));
  const auto& linkToDir = find(*entries, "link-to-dir");
  EXPECT_TRUE(linkToDir.IsDir);
  EXPECT_EQ(linkToDir.SizeHuman, "--");
  EXPECT_EQ(linkToDir.Mode[0], 'L');
  EXPECT_EQ(linkToDir.Path, (dir / "link-to-dir").string());
  const auto& dangling = find(*entries, "dangling");
  EXPECT_FALSE(dangling.IsDir);
  EXPECT_TRUE(dangling.SizeHuman.ends_with(" B"));
  // 1536 bytes divided by 1024 give 1.5.
  EXPECT_EQ(find(*entries, "A").SizeHuman, "1.5 KB");
  EXPECT_EQ(find(*entries, "Z").Mode.substr(0, 1), "d");

  auto root = sftp->ListDirectory("");
  ASSERT_TRUE(root);
  EXPECT_NO_THROW(find(*root, "tmp"));

  // The error names the cleaned path, with `nope/../nope` reduced to `nope`.
  auto missing = sftp->ListDirectory(remote("nope/../nope"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(),
            "读取远程目录失败 (" + remote("nope") + "): sftp: No such file (SSH_FX_NO_SUCH_FILE)");
}

// Replies bigger than one socket read arrive in pieces; each must reach its request.
TEST_F(SftpTest, LargeListingArrivesWhole) {
  for (int i = 0; i < 3000; ++i) {
    WriteBytes(scratch.Path() / ("entry-with-a-long-name-" + std::to_string(i) + ".txt"), "x");
  }
  auto entries = sftp->ListDirectory(scratch.Path().string());
  ASSERT_TRUE(entries) << entries.error().Message();
  EXPECT_EQ(entries->size(), 3000u);
}

TEST_F(SftpTest, WorkingDirectoryIsAbsolute) {
  auto wd = sftp->GetWorkingDirectory();
  ASSERT_TRUE(wd);
  EXPECT_TRUE(wd->starts_with("/")) << *wd;
}

TEST_F(SftpTest, ReadFileHonoursTheLimit) {
  // 5 * 1024 * 1024 bytes, the 5 MB named in the error. A file of exactly this size is allowed;
  // one byte more is refused.
  const std::int64_t limit = 5242880;
  WriteBytes(scratch.Path() / "exact", std::string(limit, 'x'));
  WriteBytes(scratch.Path() / "over", std::string(limit + 1, 'x'));
  auto exact = sftp->ReadFile(remote("exact"), limit);
  ASSERT_TRUE(exact) << exact.error().Message();
  EXPECT_EQ(exact->size(), static_cast<size_t>(limit));
  auto over = sftp->ReadFile(remote("over"), limit);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().Message(), "文件大小超过编辑上限 (最大允许 5 MB)");
  auto missing = sftp->ReadFile(remote("absent"), limit);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Message().starts_with("打开远程文件失败: sftp: "));
}

TEST_F(SftpTest, WriteFileReplacesContent) {
  // Much longer than the new text, so a write that did not truncate would leave a tail of o's.
  WriteBytes(scratch.Path() / "doc.txt", std::string(100000, 'o'));
  ASSERT_TRUE(sftp->WriteFile(remote("doc.txt"), "short now\n"));
  EXPECT_EQ(ReadBytes(scratch.Path() / "doc.txt"), "short now\n");
  auto denied = sftp->WriteFile(remote("no-dir/doc.txt"), "x");
  ASSERT_FALSE(denied);
  EXPECT_TRUE(denied.error().Message().starts_with("创建远程文件失败: "));
}

TEST_F(SftpTest, CreateEmptyFileAndMkdirNeverTouchAnExistingEntry) {
  WriteBytes(scratch.Path() / "keep", "content");
  std::filesystem::create_directory(scratch.Path() / "dir");
  // Both calls meet a file and a directory. The error kind is checked rather than the text, as it
  // is what tells a taken name from other failures.
  for (std::string name : {"keep", "dir"}) {
    auto file = sftp->CreateEmptyFile(remote(name));
    ASSERT_FALSE(file);
    EXPECT_TRUE(file.error().Is(util::ErrorKind::AlreadyExists));
    auto dir = sftp->Mkdir(remote(name));
    ASSERT_FALSE(dir);
    EXPECT_TRUE(dir.error().Is(util::ErrorKind::AlreadyExists));
  }
  EXPECT_EQ(ReadBytes(scratch.Path() / "keep"), "content");

  ASSERT_TRUE(sftp->CreateEmptyFile(remote("new")));
  EXPECT_EQ(std::filesystem::file_size(scratch.Path() / "new"), 0u);
  ASSERT_TRUE(sftp->Mkdir(remote("newdir")));
  EXPECT_TRUE(std::filesystem::is_directory(scratch.Path() / "newdir"));
  EXPECT_FALSE(sftp->Mkdir(remote("a/b")).has_value()) << "one level only";
}

TEST_F(SftpTest, RemoveRenameAndStat) {
  WriteBytes(scratch.Path() / "f", "12345");
  std::filesystem::create_directory(scratch.Path() / "d");
  WriteBytes(scratch.Path() / "d" / "inner", "");

  auto info = sftp->Stat(remote("f"));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Size, 5);
  EXPECT_FALSE(info->IsDir);
  EXPECT_TRUE(sftp->Stat(remote("d"))->IsDir);

  // The directory still holds inner and can go only once that is removed, so the order of the next
  // two calls matters.
  EXPECT_FALSE(sftp->RemoveDirectory(remote("d")).has_value()) << "not recursive";
  ASSERT_TRUE(sftp->Remove(remote("d/inner")));
  ASSERT_TRUE(sftp->RemoveDirectory(remote("d")));
  ASSERT_TRUE(sftp->Rename(remote("f"), remote("g")));
  EXPECT_EQ(ReadBytes(scratch.Path() / "g"), "12345");
  auto gone = sftp->Remove(remote("f"));
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().Message(), "sftp: No such file (SSH_FX_NO_SUCH_FILE)");
}

// The version-3 rename never replaces; posix-rename does. Lstat tells a link from its target.
TEST_F(SftpTest, RenamesWithAndWithoutReplacingAndLstat) {
  WriteBytes(scratch.Path() / "a", "a");
  WriteBytes(scratch.Path() / "b", "b");
  auto refused = sftp->RenameNoReplace(remote("a"), remote("b"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(ReadBytes(scratch.Path() / "b"), "b");
  ASSERT_TRUE(sftp->Rename(remote("a"), remote("b")));
  EXPECT_EQ(ReadBytes(scratch.Path() / "b"), "a");
  ASSERT_TRUE(sftp->RenameNoReplace(remote("b"), remote("c")));

  std::filesystem::create_symlink(scratch.Path() / "c", scratch.Path() / "link");
  // Set on the file, then read through the link: Stat follows it and shows 0640, while Lstat
  // reports the link itself.
  ASSERT_TRUE(sftp->SetPermissions(remote("c"), 0640));
  auto link = sftp->Lstat(remote("link"));
  ASSERT_TRUE(link) << link.error().Message();
  EXPECT_TRUE(link->IsLink);
  auto target = sftp->Stat(remote("link"));
  ASSERT_TRUE(target);
  EXPECT_FALSE(target->IsLink);
  EXPECT_EQ(target->Permissions, 0640u);
}

// Ranges of one file written and read over every channel, the extra ones opened on first use.
TEST_F(SftpTest, RangesOverSeveralChannelsMakeOneFile) {
  EXPECT_GT(sftp->RoundTrip(), std::chrono::steady_clock::duration::zero());
  constexpr size_t kRange = 300000;  // more than one read or write request
  std::string content;
  // Each channel's range is filled with its own letter, so bytes written to the wrong place show
  // up.
  for (int channel = 0; channel < Client::kMaxChannels; ++channel) {
    content += std::string(kRange, static_cast<char>('a' + channel));
  }
  auto created = sftp->Open(remote("ranges"), OpenMode::CreateNew);
  ASSERT_TRUE(created) << created.error().Message();
  ASSERT_FALSE(sftp->Open(remote("ranges"), OpenMode::CreateNew)) << "never an existing file";
  // Runs from the highest channel down, so the first write lands beyond the end of the file and
  // the gap is filled later. Channel 0 comes last and uses the handle from CreateNew, which stays
  // open all the while; the others open the existing file with Update, which must not truncate
  // what is already written.
  for (int channel = Client::kMaxChannels - 1; channel >= 0; --channel) {
    auto file =
        channel == 0 ? std::move(created) : sftp->Open(remote("ranges"), OpenMode::Update, channel);
    ASSERT_TRUE(file) << file.error().Message();
    (*file)->SetRange(channel * kRange, kRange);
    ASSERT_TRUE((*file)->Write(std::string_view(content).substr(channel * kRange, kRange)));
    ASSERT_TRUE((*file)->Close());
  }
  EXPECT_EQ(ReadBytes(scratch.Path() / "ranges"), content);

  for (int channel = 0; channel < Client::kMaxChannels; ++channel) {
    auto file = sftp->Open(remote("ranges"), OpenMode::Read, channel);
    ASSERT_TRUE(file) << file.error().Message();
    (*file)->SetRange(channel * kRange + 1, kRange - 2);
    // The range leaves out one byte at each end, but the buffer has room for both, so a read past
    // the range's end would show.
    std::string got(kRange, '\0');
    size_t total = 0;
    // The starting 1 only enters the loop; the sum adds what each read returned, and 0 ends it. An
    // error also becomes 0 and then shows as a short result.
    for (size_t n = 1; n > 0; total += n) {
      n = (*file)->Read(got.data() + total, got.size() - total).value_or(0);
    }
    EXPECT_EQ(got.substr(0, total), content.substr(channel * kRange + 1, kRange - 2)) << channel;
  }
  // Closing covers the extra channels too, so channel 2 cannot be used for a new file afterwards.
  ASSERT_TRUE(sftp->Close());
  EXPECT_FALSE(sftp->Open(remote("ranges"), OpenMode::Read, 2));
}

TEST_F(SftpTest, CloseTwiceThenEverythingFails) {
  ASSERT_TRUE(sftp->Close());
  ASSERT_TRUE(sftp->Close());
  EXPECT_EQ(sftp->ListDirectory("/").error().Message(), "SFTP 连接已关闭");
  EXPECT_EQ(sftp->Stat("/").error().Message(), "SFTP 连接已关闭");
  EXPECT_EQ(sftp->GetWorkingDirectory().error().Message(), "SFTP 连接已关闭");
  EXPECT_EQ(sftp->ReadFile("/etc/hostname", 10).error().Message(), "SFTP 连接已关闭");
}

TEST_F(SftpTest, StreamsFailAfterClose) {
  // At 4 MiB, most of the file is still unread by the caller when the session closes after one
  // read of at most 1024 bytes.
  WriteBytes(scratch.Path() / "big", std::string(4 << 20, 'z'));
  auto file = sftp->OpenFile(remote("big"));
  ASSERT_TRUE(file);
  char buf[1024];
  ASSERT_TRUE((*file)->Read(buf, sizeof buf));
  ASSERT_TRUE(sftp->Close());
  // The starting 1 enters the loop. Reads after the close may still succeed for a while, so the
  // test goes on until an error or 0 and then checks which it was.
  util::Result<size_t> n = 1;
  while (n && *n > 0) {
    n = (*file)->Read(buf, sizeof buf);
  }
  EXPECT_FALSE(n) << "a closed session ends the stream with an error, not a clean end";
}

// Several operations at once on one session (run under TSan for the locking).
TEST_F(SftpTest, ConcurrentOperationsOnOneSession) {
  for (int i = 0; i < 200; ++i) {
    WriteBytes(scratch.Path() / ("file-" + std::to_string(i)), std::to_string(i));
  }
  WriteBytes(scratch.Path() / "doc", std::string(3 << 20, 'd'));
  // The jobs write to `local`, not `scratch`, so the listings keep counting 201 entries: 200 files
  // and doc.
  std::filesystem::create_directory(local.Path() / "out");
  std::vector<std::future<bool>> jobs;
  for (int round = 0; round < 4; ++round) {
    // Capturing by reference works because futures from std::async wait for their threads, even
    // when the vector is destroyed early.
    jobs.push_back(std::async(std::launch::async, [&] {
      auto listed = sftp->ListDirectory(scratch.Path().string());
      return listed && listed->size() == 201;
    }));
    jobs.push_back(std::async(std::launch::async, [&] {
      auto read = sftp->ReadFile(remote("doc"), 5 << 20);
      return read && *read == std::string(3 << 20, 'd');
    }));
    // `round` is copied, as the loop changes it while earlier jobs still run; each of these jobs
    // thus writes a file of its own.
    jobs.push_back(std::async(std::launch::async, [&, round] {
      std::string name = "w" + std::to_string(round);
      std::string path = (local.Path() / "out" / name).string();
      return sftp->WriteFile(path, name).has_value() &&
             sftp->ReadFile(path, 100).value_or("") == name;
    }));
  }
  for (auto& job : jobs) {
    EXPECT_TRUE(job.get());
  }
}

}  // namespace
}  // namespace corvane::sftp
