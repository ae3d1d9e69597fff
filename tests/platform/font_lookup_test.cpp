#include "platform/font_lookup.h"

#include <gtest/gtest.h>

namespace corvane::platform {
namespace {

// The test machine has the fonts the install script asks for: DejaVu (Braille among its
// symbols) and Noto Color Emoji.
TEST(FontLookup, FindsAnInstalledFaceForCharactersTheCarriedFontsLack) {
  auto braille = FaceForCharacter(U'\u28FF');
  ASSERT_TRUE(braille);
  EXPECT_FALSE(braille->path.empty());
  EXPECT_FALSE(braille->color);

  auto emoji = FaceForCharacter(U'\U0001F642', true);
  ASSERT_TRUE(emoji);
  EXPECT_TRUE(emoji->color) << emoji->family;
}

TEST(FontLookup, NothingForACharacterNoFontHas) {
  // Fontconfig answers every pattern with some face; one without the character is no answer.
  EXPECT_FALSE(FaceForCharacter(U'\U0010FFFD'));
  EXPECT_FALSE(FaceForCharacter(U'\U0010FFFD', true));
}

TEST(FontLookup, FamiliesByNameAndNotTheirSubstitutes) {
  auto regular = FaceOfFamily("DejaVu Sans Mono", false, false);
  ASSERT_TRUE(regular);
  EXPECT_EQ(regular->family, "DejaVu Sans Mono");
  auto bold = FaceOfFamily("dejavu sans mono", true, false);
  ASSERT_TRUE(bold);
  EXPECT_NE(bold->path, regular->path);

  EXPECT_FALSE(FaceOfFamily("No Such Family Anywhere", false, false));
  EXPECT_FALSE(FaceOfFamily("", false, false));
}

}  // namespace
}  // namespace corvane::platform
