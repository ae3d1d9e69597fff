#include "toolkit/box_glyphs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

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

// The font registry belongs to the process: what these register would change which face
// other tests' generic families pick. They run in a fresh process of their own, and its exit
// code and messages tell how they went.
template <typename Checks>
void inOwnProcess(Checks checks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string failed = checks();
        std::fputs(failed.c_str(), stderr);
        std::exit(failed.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(InstalledFonts, ACharacterNoRegisteredFaceHasBringsItsInstalledFontOnce) {
  inOwnProcess([] {
    std::string failed;
    if (!RegisterInstalledFontFor(kBraille) || RegisteredFaces().empty() ||
        FaceWithGlyph(RegisteredFaces().front(), kBraille) == nullptr) {
      failed += "Braille brought no face; ";
    }
    const size_t faces = RegisteredFaces().size();
    // Asked again, or for another character of the same font: nothing registered again.
    if (!RegisterInstalledFontFor(kBraille) || !RegisterInstalledFontFor(U'\u2801') ||
        RegisteredFaces().size() != faces) {
      failed += "the font was registered again; ";
    }
    // A colour font is not for the atlas, and a character no font has brings nothing.
    if (RegisterInstalledFontFor(kSmile) || RegisterInstalledFontFor(U'\U0010FFFD')) {
      failed += "a colour font or nothing was registered; ";
    }
    return failed;
  });
}

TEST(InstalledFonts, AChosenFamilyComesFirstAndAMissingOneFallsBack) {
  inOwnProcess([] {
    std::string failed;
    const std::string families = InstalledFamilyOr("DejaVu Sans Mono", "monospace");
    if (families != "DejaVu Sans Mono,monospace") {
      failed += "families: " + families + "; ";
    }
    auto regular = MatchFace(families, false, false);
    auto bold = MatchFace(families, true, false);
    if (!regular || regular->Family != "DejaVu Sans Mono" || !bold || !bold->Bold) {
      failed += "the chosen family's faces are not picked; ";
    }
    if (InstalledFamilyOr("No Such Family Anywhere", "monospace") != "monospace" ||
        InstalledFamilyOr("", "monospace") != "monospace") {
      failed += "a missing family does not fall back; ";
    }
    return failed;
  });
}

}  // namespace
}  // namespace corvane::toolkit
