#include "toolkit/box_glyphs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "toolkit/fonts.h"
#include "toolkit/installed_fonts.h"

namespace corvane::toolkit {
namespace {

constexpr char32_t kSmile = U'\U0001F642';
constexpr char32_t kGrin = U'\U0001F600';
constexpr char32_t kBraille = U'\u28FF';

struct Ink {
  int covered = 0;  // pixels with some alpha
  int colored = 0;  // of those, pixels whose channels differ markedly
};

Ink inkOf(const Image& image) {
  Ink ink;
  auto px = image.Pixels();
  for (size_t i = 0; i + 3 < px.size(); i += 4) {
    if (px[i + 3] == 0) {
      continue;
    }
    ++ink.covered;
    const int spread =
        std::max({px[i], px[i + 1], px[i + 2]}) - std::min({px[i], px[i + 1], px[i + 2]});
    ink.colored += spread > 40 ? 1 : 0;
  }
  return ink;
}

TEST(BoxGlyphs, AnEmojiIsDrawnInColourWithinItsBox) {
  BoxGlyphs glyphs;
  const BoxGlyph* smile = glyphs.Glyph(kSmile, true, 16, 17, 13);
  ASSERT_NE(smile, nullptr);
  EXPECT_TRUE(smile->color);
  EXPECT_EQ(smile->image.Width(), 16);
  EXPECT_EQ(smile->image.Height(), 17);
  const Ink ink = inkOf(smile->image);
  // The face fills most of the box (its fixed-size bitmap scaled down), in colour, not the
  // text's single tint.
  EXPECT_GT(ink.covered, 16 * 17 / 3);
  EXPECT_GT(ink.colored, ink.covered / 2);
}

TEST(BoxGlyphs, AnOutlineGlyphIsWhiteInkForTheTextColour) {
  BoxGlyphs glyphs;
  const BoxGlyph* braille = glyphs.Glyph(kBraille, false, 8, 17, 13);
  ASSERT_NE(braille, nullptr);
  EXPECT_FALSE(braille->color);
  const Ink ink = inkOf(braille->image);
  EXPECT_GT(ink.covered, 8);
  EXPECT_EQ(ink.colored, 0);
}

TEST(BoxGlyphs, EachFontFileIsReadOnceAndMissingCharactersAreRemembered) {
  BoxGlyphs glyphs;
  ASSERT_NE(glyphs.Glyph(kSmile, true, 16, 17, 13), nullptr);
  ASSERT_NE(glyphs.Glyph(kGrin, true, 16, 17, 13), nullptr);
  ASSERT_NE(glyphs.Glyph(kSmile, true, 32, 34, 26), nullptr);
  EXPECT_EQ(glyphs.LoadedFaces(), 1);

  const BoxGlyph* first = glyphs.Glyph(kSmile, true, 16, 17, 13);
  EXPECT_EQ(glyphs.Glyph(kSmile, true, 16, 17, 13), first);  // drawn once per size

  EXPECT_EQ(glyphs.Glyph(U'\U0010FFFD', true, 16, 17, 13), nullptr);
  EXPECT_EQ(glyphs.LoadedFaces(), 1);
}

TEST(InstalledFonts, ACharacterNoRegisteredFaceHasBringsItsInstalledFontOnce) {
  ASSERT_TRUE(RegisterInstalledFontFor(kBraille));
  const size_t faces = RegisteredFaces().size();
  ASSERT_FALSE(RegisteredFaces().empty());
  EXPECT_NE(FaceWithGlyph(RegisteredFaces().front(), kBraille), nullptr);
  EXPECT_TRUE(RegisterInstalledFontFor(kBraille));
  EXPECT_TRUE(RegisterInstalledFontFor(U'\u2801'));  // same font: not registered again
  EXPECT_EQ(RegisteredFaces().size(), faces);
  // Colour fonts are not for the atlas, and a character no font has is no font.
  EXPECT_FALSE(RegisterInstalledFontFor(U'\U0010FFFD'));
}

TEST(InstalledFonts, AChosenFamilyComesFirstAndAMissingOneFallsBack) {
  const std::string families = InstalledFamilyOr("DejaVu Sans Mono", "monospace");
  EXPECT_EQ(families, "DejaVu Sans Mono,monospace");
  ASSERT_NE(MatchFace(families, false, false), nullptr);
  EXPECT_EQ(MatchFace(families, false, false)->Family, "DejaVu Sans Mono");
  EXPECT_EQ(MatchFace(families, true, false)->Bold, true);
  EXPECT_EQ(InstalledFamilyOr("No Such Family Anywhere", "monospace"), "monospace");
  EXPECT_EQ(InstalledFamilyOr("", "monospace"), "monospace");
}

}  // namespace
}  // namespace corvane::toolkit
