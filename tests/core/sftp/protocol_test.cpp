/*
 * Feeds hand-built packets to the SFTP parsers and the framer, then checks the helpers for sizes,
 * remote paths and mode text against tables. PacketWriter produces whole packets, and the tests
 * cut off the leading bytes to get the part a given parser expects. No server or connection is
 * involved.
 */
#include "core/sftp/protocol.h"

#include <gtest/gtest.h>

#include "core/sftp/file_entry.h"
#include "core/sftp/format_size.h"
#include "core/sftp/remote_path.h"

namespace corvane::sftp {
namespace {

using namespace protocol;

// A NAME body with the given (name, size) entries and a forged count.
std::string nameBody(uint32_t count, const std::vector<std::string>& names) {
  // The count is written as given, whatever the number of names, so a caller can make the two
  // disagree. The id 7 is arbitrary, as it is cut off again.
  PacketWriter w(Name);
  w.U32(7).U32(count);
  for (const auto& n : names) {
    FileAttrs a;
    a.flags = kAttrSize;
    a.size = 1;
    w.String(n).String("long " + n).Attrs(a);
  }
  return w.Finish().substr(4 + 1 + 4);  // the body after length, type and id
}

TEST(SftpProtocol, HostileRepliesAreRefusedNotTrusted) {
  // A string whose length runs past the packet.
  std::string pastEnd = PacketWriter(Data).U32(1).U32(1000).Finish().substr(9) + "abc";
  // The string claims 1000 bytes and has 3 behind it.
  EXPECT_FALSE(ParseData(pastEnd));
  // A count far beyond what the packet can hold.
  EXPECT_FALSE(ParseName(nameBody(0xffffffff, {"a"}), true));
  // Names that would point outside the listed directory are dropped from listings.
  auto listed = ParseName(nameBody(4, {"ok", "", "../x", "a/b"}), true);
  ASSERT_TRUE(listed);
  // The count of 4 is true here, so the three other names are dropped one by one and the reply as
  // a whole is still accepted.
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].filename, "ok");
  // A path answer (REALPATH) is a whole path and stays.
  auto resolved = ParseName(nameBody(1, {"/home/user"}), false);
  ASSERT_TRUE(resolved);
  EXPECT_EQ((*resolved)[0].filename, "/home/user");
  // Extended attributes with a huge count and nothing behind them.
  std::string attrs = PacketWriter(Attrs).U32(kAttrExtended).U32(0x7fffffff).Finish().substr(5);
  // Cutting 5 bytes removes length and type; the attribute flags come first in what is left.
  EXPECT_FALSE(ParseAttrs(attrs));
  // Handles must be non-empty and of sane size.
  EXPECT_FALSE(ParseHandle(PacketWriter(Handle).String("").Finish().substr(5)));
  EXPECT_FALSE(ParseHandle(PacketWriter(Handle).String(std::string(300, 'h')).Finish().substr(5)));
  EXPECT_FALSE(ParseReply("\x65\x00"));
}

TEST(SftpProtocol, FramerSplitsPacketsAndDetectsLostFraming) {
  Framer framer;
  std::string two =
      PacketWriter(Status).U32(1).U32(Ok).Finish() + PacketWriter(Status).U32(2).U32(Eof).Finish();
  bool broken = false;
  // Seven bytes hold the length, the type and half of the id. An incomplete packet yields nothing
  // but is not an error, which is why broken is checked separately.
  framer.Append(two.substr(0, 7));
  EXPECT_FALSE(framer.Next(broken));
  EXPECT_FALSE(broken);
  framer.Append(two.substr(7));
  auto first = framer.Next(broken);
  auto second = framer.Next(broken);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(ParseReply(*second)->id, 2u);
  EXPECT_FALSE(framer.Next(broken));

  Framer huge;
  huge.Append(std::string("\x7f\xff\xff\xff", 4));
  EXPECT_FALSE(huge.Next(broken));
  EXPECT_TRUE(broken);
  Framer empty;
  // A length of zero leaves no room even for the type byte, so waiting for more input could not
  // help.
  empty.Append(std::string(4, '\0'));
  EXPECT_FALSE(empty.Next(broken));
  EXPECT_TRUE(broken);
}

TEST(SftpProtocol, StatusWithoutMessageStillHasItsCode) {
  // The body ends right after the code, with neither message nor language tag.
  auto status = ParseStatus(PacketWriter(Status).U32(NoSuchFile).Finish().substr(5));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, NoSuchFile);
  EXPECT_EQ(status->message, "");
}

TEST(FormatSize, Table) {
  struct Case {
    std::int64_t size;
    bool dir;
    const char* text;
  } cases[] = {
      {0, false, "0 B"},       {1023, false, "1023 B"},       {1024, false, "1.0 KB"},
      {1536, false, "1.5 KB"}, {1048575, false, "1024.0 KB"}, {1048576, false, "1.0 MB"},
      {-5, false, "-5 B"},     {123456789, true, "--"},       {INT64_MAX, false, "8.0 EB"},
  };
  // The unit is chosen before rounding: 1048575 is below 1024 * 1024, so it stays in KB and
  // 1023.999 is shown as 1024.0. INT64_MAX is just under 2^63, and divided by 2^60 it rounds to
  // 8.0.
  for (const auto& c : cases) {
    EXPECT_EQ(FormatSize(c.size, c.dir), c.text) << c.size;
  }
}

TEST(RemotePath, CleanJoinAndBase) {
  struct Case {
    const char* in;
    const char* clean;
  } cases[] = {{"", "."},           {"/", "/"},
               {"//a//b/", "/a/b"}, {"/a/./b/../c", "/a/c"},
               {"/../a", "/a"},     {"a/../../b", "../b"},
               {"./", "."}};
  // A ".." above the root vanishes, but one that climbs out of a relative path stays: in
  // "a/../../b" the first cancels "a" and the second is kept, giving "../b".
  for (const auto& c : cases) {
    EXPECT_EQ(CleanPath(c.in), c.clean) << c.in;
  }
  EXPECT_EQ(JoinPath("/home/u", "f.txt"), "/home/u/f.txt");
  // The joined path is cleaned as well, so ".." in the name takes away "u".
  EXPECT_EQ(JoinPath("/home/u/", "../x"), "/home/x");
  EXPECT_EQ(BaseName("/a/b.txt"), "b.txt");
  EXPECT_EQ(BaseName("/a/b/"), "b");
  EXPECT_EQ(BaseName("/"), "/");
  // BaseName takes the last element as written and does not resolve "..".
  EXPECT_EQ(BaseName("/a/.."), "..");
}

TEST(FileEntryMode, TypeLettersThenPermissions) {
  struct Case {
    uint32_t mode;
    const char* text;
  } cases[] = {
      {0040755, "drwxr-xr-x"},  {0100644, "-rw-r--r--"},  {0120777, "Lrwxrwxrwx"},
      {0020620, "Dcrw--w----"}, {0010600, "prw-------"},  {0140755, "Srwxr-xr-x"},
      {0104755, "urwxr-xr-x"},  {0041777, "dtrwxrwxrwx"}, {0060660, "Drw-rw----"},
  };
  // The permissions are the last nine characters and the letters before them vary in number.
  // Setuid alone gives "u" in place of "-", a sticky directory gives "dt", and a character device
  // gives "Dc" where a block device has just "D".
  for (const auto& c : cases) {
    EXPECT_EQ(ModeText(c.mode), c.text) << std::oct << c.mode;
  }
}

}  // namespace
}  // namespace corvane::sftp
