#include "core/util/text.h"

#include <gtest/gtest.h>

namespace corvane::util {
namespace {

TEST(ToLower, MapsCaseAcrossScriptsAndLeavesTheRest) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {"ÄBC", "äbc"},
      {"Web-01.EXAMPLE.com", "web-01.example.com"},
      {"ΣΊΣΥΦΟΣ", "σίσυφος"},  // a final sigma is not a middle one
      {"ẞ", "ß"},
      {"İ", "i\u0307"},  // longer than its capital: dotted I keeps its dot
      {"生产网关 (ÖSTERREICH)", "生产网关 (österreich)"},
      {"ab\xFF"
       "CD",
       "ab\xFF"
       "cd"},  // a stray byte passes through
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToLower(c.in), c.out) << c.in;
  }
}

TEST(TrimSpace, DropsUnicodeWhiteSpaceAtBothEndsOnly) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {"  web 01\t\n", "web 01"},
      {"\u3000生产\u3000", "生产"},  // the ideographic space of Chinese input
      {"\u00A0a\u2003", "a"},
      {" \u3000 ", ""},
      {"a", "a"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrimSpace(c.in), c.out) << c.in;
  }
}

}  // namespace
}  // namespace corvane::util
