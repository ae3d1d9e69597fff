/*
 * Checks the mapping from locale charset names to code page numbers and the conversion between
 * those code pages and UTF-8. Names match in either case and an unknown one gives 0; a conversion
 * that cannot be done in full gives an error, not partial text.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace corvane::platform {
namespace {

TEST(CodePage, LocaleCharsetsMapToCodePages) {
  struct Case {
    std::string_view charset;
    std::uint32_t codePage;
  };
  const Case cases[] = {
      {"UTF-8", 65001},   {"utf-8", 65001},  {"GBK", 936},       {"GB2312", 936},
      {"GB18030", 936},   {"BIG5", 950},     {"SHIFT_JIS", 932}, {"ANSI_X3.4-1968", 20127},
      {"NO-SUCH-SET", 0}, {"EUC-TW", 51950},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodePageOf(c.charset), c.codePage) << c.charset;
  }
}

TEST(CodePage, ConvertsBothWaysAndRefusesWhatDoesNotConvert) {
  EXPECT_EQ(CodePageToUtf8(936, "\xD6\xD0\xCE\xC4 ok").value(), "中文 ok");
  EXPECT_EQ(Utf8ToCodePage(936, "中文 ok").value(), "\xD6\xD0\xCE\xC4 ok");
  EXPECT_EQ(CodePageToUtf8(950, "\xA4\xA4").value(), "中");
  EXPECT_EQ(CodePageToUtf8(65001, "中").value(), "中");
  // D6 is the first byte of a two-byte character, with its second missing.
  EXPECT_FALSE(CodePageToUtf8(936, "\xD6"));   // cut short
  EXPECT_FALSE(Utf8ToCodePage(20127, "中"));   // not in ASCII
  EXPECT_FALSE(CodePageToUtf8(12345, "abc"));  // unknown code page
  EXPECT_EQ(CodePageToUtf8(936, "").value(), "");
  // The same character is A4 A4 in BIG5 but C4 E3 here, so mixing up the two sets would show.
  EXPECT_EQ(CodePageToUtf8(51950, "\xC4\xE3").value(), "中") << "EUC-TW is not read as BIG5";
}

}  // namespace
}  // namespace corvane::platform
