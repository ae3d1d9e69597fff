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

// Texture caches tell pictures apart by their key: a copy shares it, another picture never does.
TEST(Logo, ResampledKeepsThePictureAndAKeyOfItsOwn) {
  auto logo = toolkit::Image::DecodePng(LogoPng());
  ASSERT_TRUE(logo.has_value()) << logo.error();
  const toolkit::Image small = logo->Resampled(64, 64);
  ASSERT_EQ(small.Pixels().size(), 64u * 64 * 4);
  EXPECT_EQ(small.Pixels()[3], 0);
  EXPECT_EQ(small.Pixels()[(32 * 64 + 32) * 4 + 3], 255);
  const toolkit::Image copy = small;
  EXPECT_EQ(copy.Key(), small.Key());
  EXPECT_NE(logo->Resampled(64, 64).Key(), small.Key());
  EXPECT_NE(logo->Key(), small.Key());
  EXPECT_TRUE(toolkit::Image().Pixels().empty());
}

}  // namespace
}  // namespace corvane::assets
