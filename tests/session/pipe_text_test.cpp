/*
 * Checks the text helpers for a shell on pipes with tables of input and expected result: decoding
 * output from a code page, completing line ends, judging UTF-8, measuring characters and skipping
 * escape sequences. A read can end anywhere, even inside a character or a \r\n pair. The decoder
 * and the line-end converter therefore keep state between calls, and their cases feed several
 * chunks to one object and compare the joined output.
 */
#include "session/pipe_text.h"

#include <gtest/gtest.h>

#include <vector>

#include "toolkit/utf8.h"

namespace corvane::session {
namespace {

constexpr std::uint32_t kGbk = 936;

// Feeds the chunks in order and gives everything the decoder let out, the end included.
std::string decodeAll(std::uint32_t codePage, const std::vector<std::string>& chunks) {
  OutputDecoder decoder(codePage);
  std::string out;
  for (const std::string& chunk : chunks) {
    out += decoder.Feed(chunk);
  }
  // Finish comes last, as it lets out a cut character still held back.
  return out + decoder.Finish();
}

TEST(OutputDecoder, ACharacterCutByAReadIsShownWhole) {
  struct Case {
    const char* what;
    std::uint32_t codePage;
    std::vector<std::string> chunks;
    std::string want;
  };
  const std::string zhong = "\xD6\xD0";  // 中 in GBK
  const std::string wen = "\xCE\xC4";    // 文 in GBK
  const std::string utf8 = "中";         // E4 B8 AD
  // In the second case CE ends the first read and is held back until C4 completes it. UTF-8 is
  // recognised under the GBK code page too, cut or whole. The bytes 95 32 82 36 are U+20000 in
  // GB18030. A lone lead byte at the very end comes out unchanged, while an impossible byte in the
  // middle becomes U+FFFD.
  const Case cases[] = {
      {"GBK whole", kGbk, {zhong + wen}, "中文"},
      {"GBK lead byte at a read's end",
       kGbk,
       {"a" + zhong + wen.substr(0, 1), wen.substr(1)},
       "a中文"},
      {"GBK pair ends the read", kGbk, {"ok " + zhong, "\r\n"}, "ok 中\r\n"},
      {"UTF-8 cut after two bytes", kGbk, {"x" + utf8.substr(0, 2), utf8.substr(2) + "y"}, "x中y"},
      {"UTF-8 cut after one byte", kGbk, {utf8.substr(0, 1), utf8.substr(1)}, "中"},
      {"a cut character at the end is converted as it is",
       kGbk,
       {"z" + zhong.substr(0, 1)},
       "z" + zhong.substr(0, 1)},
      {"a four-byte GB18030 character cut after its second byte",
       kGbk,
       {zhong + "\x95\x32", "\x82\x36" + wen},
       "中\U00020000文"},
      {"a byte of no character is shown as such and the rest still converted",
       kGbk,
       {zhong + " \x80 " + wen},
       "中 \uFFFD 文"},
      {"a UTF-8 locale passes bytes on", 65001, {zhong.substr(0, 1), zhong.substr(1)}, zhong},
      {"an unknown character set passes bytes on", 0, {zhong}, zhong},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decodeAll(c.codePage, c.chunks), c.want) << c.what;
  }
}

TEST(CrlfNormalizer, BareLineFeedsGetACarriageReturnAcrossChunks) {
  struct Case {
    std::vector<std::string> chunks;
    std::string want;
  };
  // In the second case the \r is remembered from the chunk before, so the \n gets no second one.
  const Case cases[] = {
      {{"one\ntwo\r\nthree\n"}, "one\r\ntwo\r\nthree\r\n"},
      {{"a\r", "\nb"}, "a\r\nb"},
      {{"a", "\n", "\n"}, "a\r\n\r\n"},
      {{"\n"}, "\r\n"},
      {{"no line end"}, "no line end"},
  };
  for (const Case& c : cases) {
    crlfNormalizer n;
    std::string out;
    for (const std::string& chunk : c.chunks) {
      out += n.Normalize(chunk);
    }
    EXPECT_EQ(out, c.want) << ::testing::PrintToString(c.chunks);
  }
}

TEST(IsUtf8, ReportsValidityAndACutTail) {
  struct Case {
    std::string bytes;
    bool valid;
    size_t tail;
  };
  // The tail counts the bytes of a character that is merely unfinished, and the text still counts
  // as valid: E4 B8 lacks its third byte, so the tail is 2. After E4, the byte 41 can never
  // complete it, so that is invalid with no tail.
  const Case cases[] = {
      {"plain", true, 0},         {"中文", true, 0},         {"a\xE4", true, 1},
      {"a\xE4\xB8", true, 2},     {"\xF0\x9F\x98", true, 3}, {"\xE4\x41", false, 0},
      {"\xE0\x80", false, 0},                              // overlong: not allowed after E0
      {"\xF0\x9F\x41", false, 0}, {"\xD6\xD0", false, 0},  // GBK
      {"\xFF", false, 0},
  };
  for (const Case& c : cases) {
    const Utf8Check check = isUTF8(c.bytes);
    EXPECT_EQ(check.valid, c.valid) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(check.tail, c.tail) << ::testing::PrintToString(c.bytes);
  }
}

TEST(PipeText, WidthsEscapesAndUtf8) {
  EXPECT_EQ(runeWidth(U'a'), 1);
  EXPECT_EQ(runeWidth(U'中'), 2);
  EXPECT_EQ(runeWidth(U'한'), 2);
  EXPECT_EQ(runeWidth(U'，'), 2);
  EXPECT_EQ(runeWidth(U'é'), 1);

  struct Case {
    std::u32string keys;
    size_t from;
    size_t to;
  };
  // The result is the index just past the sequence, so "\x1b[1;5C!" stops at 6, before the "!". A
  // sequence cut short is skipped to the end of the text, and a start that is not on an escape
  // comes back unchanged.
  const Case cases[] = {
      {U"\x1b[A", 0, 3}, {U"\x1b[1;5C!", 0, 6}, {U"\x1bOP", 0, 3},
      {U"\x1bO", 0, 2},  {U"\x1b", 0, 1},       {U"\x1b[12", 0, 4},
      {U"\x1bx", 0, 2},  {U"a\x1b[B", 0, 0},    {U"a\x1b[B", 1, 4},
  };
  for (const Case& c : cases) {
    // The message leaves out the first character, mostly the escape itself, which a terminal would
    // act on.
    EXPECT_EQ(skipEscapeSequence(c.keys, c.from), c.to) << toolkit::EncodeUtf8(c.keys.substr(1));
  }

  EXPECT_EQ(toolkit::DecodeUtf8("a中😀"), U"a中😀");
  // The literal is split because "b" is a hex digit and would be read as part of \xFF.
  EXPECT_EQ(toolkit::DecodeUtf8("a\xFF"
                                "b"),
            U"a\uFFFDb");
  EXPECT_EQ(toolkit::EncodeUtf8(U"a中😀"), "a中😀");
}

}  // namespace
}  // namespace corvane::session
