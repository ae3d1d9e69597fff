/*
 * Checks how WrapLines splits text into lines, using a made-up font with fixed advances so that
 * each expected break can be counted by hand. The table goes through spaces, CJK text,
 * punctuation, long tokens and line feeds.
 */
#include "toolkit/text_wrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::toolkit {
namespace {

// Latin characters one unit wide, the rest two, as in a monospaced CJK font.
float advance(char32_t c) {
  return c < 0x80 ? 1.0f : 2.0f;
}

// Copies each returned view into a string, so that the result compares directly with the expected
// vector.
std::vector<std::string> wrap(std::string_view text, float width) {
  std::vector<std::string> lines;
  for (std::string_view line : WrapLines(text, width, [](char32_t c) { return advance(c); })) {
    lines.emplace_back(line);
  }
  return lines;
}

TEST(WrapLines, BreaksLatinAtSpacesCjkAnywhereAndLongWordsWhereTheyMust) {
  struct Case {
    const char* name;
    std::string_view text;
    float width;
    std::vector<std::string> lines;
  };
  // In the punctuation case four characters of two units fill the width of 8, but the comma would
  // then open the next line, so 败 moves down with it.
  const Case cases[] = {
      {"fits", "connection refused", 40, {"connection refused"}},
      {"at spaces, which the break swallows",
       "dial tcp   connection refused",
       12,
       {"dial tcp", "connection", "refused"}},
      {"Chinese between any two characters", "会话连接中断了", 6, {"会话连", "接中断", "了"}},
      {"never before closing punctuation", "连接失败，请重试", 8, {"连接失", "败，请重", "试"}},
      {"a long token breaks anywhere", "/very/long/path/name", 8, {"/very/lo", "ng/path/", "name"}},
      {"mixed scripts", "SSH 连接失败: timeout", 10, {"SSH 连接失", "败:", "timeout"}},
      {"line feeds always break", "first\n\nthird", 40, {"first", "", "third"}},
      {"a character wider than the line still shows", "连接", 1, {"连", "接"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wrap(c.text, c.width), c.lines) << c.name;
  }
}

}  // namespace
}  // namespace corvane::toolkit
