/*
 * Registers real font files and checks how a face is chosen from them: by family list and style
 * through MatchFace, and by character through FaceWithGlyph. The suite's setup has to run first,
 * since the expected families and fallbacks follow from exactly these faces. The last test builds
 * a whole frame to check that text from such faces is ready when the frame is shown.
 */
#include "toolkit/fonts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "toolkit/frame_driver.h"
#include "toolkit/layout.h"
#include "toolkit/text.h"

namespace corvane::toolkit {
namespace {

// The font files of the Debian packages the build carries.
std::string fontFile(const char* name) {
  // A file that cannot be opened yields no bytes, which RegisterFont refuses, so a missing font
  // package shows up as a failed setup.
  std::ifstream in(std::string("/usr/share/fonts/truetype/") + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The registry is process-wide: register once for every test here.
class FontRegistry : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(RegisterFont(fontFile("jetbrains-mono/JetBrainsMono-Regular.ttf")));
    ASSERT_TRUE(RegisterFont(fontFile("jetbrains-mono/JetBrainsMono-Bold.ttf")));
    // One collection file can carry several families; registering this one returns both names.
    auto cjk = RegisterFont(fontFile("wqy/wqy-microhei.ttc"));
    ASSERT_TRUE(cjk);
    EXPECT_EQ(*cjk, (std::vector<std::string>{"WenQuanYi Micro Hei", "WenQuanYi Micro Hei Mono"}));
  }
};

TEST_F(FontRegistry, BytesThatAreNoFontAreRefused) {
  // The registry already holds the suite's faces, so the test compares the count before and after
  // instead of expecting zero.
  size_t before = RegisteredFaces().size();
  EXPECT_FALSE(RegisterFont("not a font at all"));
  EXPECT_FALSE(RegisterFont(""));
  EXPECT_EQ(RegisteredFaces().size(), before);
}

TEST_F(FontRegistry, FamilyListsPickAFaceByFamilyStyleAndGeneric) {
  struct Case {
    std::string_view families;
    bool bold;
    bool italic;
    std::string_view family;
    bool faceBold;
  };
  // A style no registered face offers falls back within the family: bold sans-serif gives the CJK
  // face with Bold false.
  const Case cases[] = {
      {"JetBrains Mono", false, false, "JetBrains Mono", false},
      {"JetBrains Mono", true, false, "JetBrains Mono", true},
      {"JetBrains Mono", false, true, "JetBrains Mono", false},  // no italic: regular stands in
      {"Missing, JetBrains Mono", false, false, "JetBrains Mono", false},
      {"", false, false, "WenQuanYi Micro Hei", false},
      {"sans-serif", true, false, "WenQuanYi Micro Hei", false},
      {"monospace", false, false, "JetBrains Mono", false},
  };
  for (const auto& c : cases) {
    auto face = MatchFace(c.families, c.bold, c.italic);
    ASSERT_NE(face, nullptr) << c.families;
    EXPECT_EQ(face->Family, c.family) << c.families;
    EXPECT_EQ(face->Bold, c.faceBold) << c.families;
  }
  // A list that names only unknown families gives null; no default face is put in its place.
  EXPECT_EQ(MatchFace("Missing", false, false), nullptr);
}

TEST_F(FontRegistry, CharactersAFaceLacksComeFromTheFirstFaceThatHasThem) {
  auto mono = MatchFace("JetBrains Mono", false, false);
  EXPECT_EQ(FaceWithGlyph(*mono, U'A')->Family, "JetBrains Mono");
  EXPECT_EQ(FaceWithGlyph(*mono, U'主')->Family, "WenQuanYi Micro Hei");
  EXPECT_EQ(FaceWithGlyph(*mono, U'\U0001F600'), nullptr);
}

// A first frame whose layout settles over several passes, showing one text more once it has:
// the glyph atlas is built once for both, and the frame shows no stand-in.
TEST_F(FontRegistry, AFrameWhoseLayoutSettlesBuildsItsGlyphsOnceAndShowsThem) {
  FrameDriver driver;
  int passes = 0;
  driver.SetContent([&](Frame& f) {
    ++passes;
    // The width changes from 100 to 200 after the first pass, which keeps the layout from settling
    // at once. The second text has other characters and another size, so its glyphs cannot be
    // known from pass one.
    Column(f, {.width = passes == 1 ? 100.0f : 200.0f}, [&](const Element&) {
      Text(f, "主机 hosts", {.size = 13});
      if (passes > 1) {
        Text(f, "本地终端", {.size = 10.5f});
      }
    });
  });
  driver.Step();
  EXPECT_EQ(driver.AtlasBuilds(), 1);
  EXPECT_TRUE(driver.TextsMissingGlyphs().empty());
  EXPECT_TRUE(driver.FindText("本地终端"));
}

}  // namespace
}  // namespace corvane::toolkit
