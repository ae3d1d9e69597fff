/*
 * Checks that a colour parses from a hash with six hex digits, or eight when the last two give the
 * alpha, and that malformed strings give no value.
 */
#include "toolkit/color.h"

#include <gtest/gtest.h>

namespace corvane::toolkit {
namespace {

TEST(Color, ParsesHashHexWithOrWithoutAlphaAndNothingElse) {
  EXPECT_EQ(Color::Parse("#059669"), Color::Hex(0x059669));
  EXPECT_EQ(Color::Parse("#10b98133"), Color::Hex(0x10B981, 0x33));
  for (std::string_view bad : {"", "#", "059669", "#05966", "#0596690", "#05966G", "#+59669"}) {
    EXPECT_FALSE(Color::Parse(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace corvane::toolkit
