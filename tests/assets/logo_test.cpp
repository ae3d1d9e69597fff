#include <gtest/gtest.h>

#include "assets/embedded.h"
#include "toolkit/image.h"

namespace corvane::assets {
namespace {

TEST(Logo, IsASquareRgbaPictureOnATransparentGround) {
  auto logo = toolkit::Image::DecodePng(LogoPng());
  ASSERT_TRUE(logo.has_value()) << logo.error();
  ASSERT_EQ(logo->Width(), 1024);
  ASSERT_EQ(logo->Height(), 1024);
  auto alpha = [&](int x, int y) { return logo->Pixels()[(y * 1024 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(1023, 1023), 0);
  EXPECT_EQ(alpha(512, 512), 255);
}

}  // namespace
}  // namespace corvane::assets
