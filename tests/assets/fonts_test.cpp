#include "assets/fonts.h"

#include <gtest/gtest.h>

#include "assets/gunzip.h"
#include "gzip.h"
#include "interface_texts.h"
#include "toolkit/fonts.h"
#include "toolkit/frame_driver.h"
#include "toolkit/layout.h"
#include "toolkit/text.h"

namespace corvane::assets {
namespace {

TEST(Gunzip, RestoresTheContentAndRefusesDamagedStreams) {
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    text += "line " + std::to_string(i) + "\n";
  }
  auto gz = testing::Gzip(text);
  EXPECT_EQ(Gunzip(gz).value(), text);
  EXPECT_EQ(Gunzip(testing::Gzip("")).value(), "");

  auto truncated = gz;
  truncated.resize(gz.size() / 2);
  EXPECT_FALSE(Gunzip(truncated).has_value());
  auto corrupt = gz;
  corrupt[gz.size() / 2] ^= 0xFF;
  EXPECT_FALSE(Gunzip(corrupt).has_value());
  std::string plain = "plain text, not gzip";
  EXPECT_FALSE(Gunzip({reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()}));
}

TEST(Fonts, AFailureNamesTheFontAndEndsTheSequence) {
  static const std::string junk = "no font here";
  const Bytes notFont(reinterpret_cast<const std::uint8_t*>(junk.data()), junk.size());
  const size_t before = toolkit::RegisteredFaces().size();

  fonts::CarriedFont unreadable[] = {{"Junk Mono", notFont}, {"Later", FontRegular()}};
  auto registered = fonts::RegisterAll(unreadable);
  ASSERT_FALSE(registered);
  EXPECT_TRUE(registered.error().Message().starts_with("failed to register Junk Mono: "))
      << registered.error().Message();
  EXPECT_EQ(toolkit::RegisteredFaces().size(), before);
}

TEST(Fonts, RegisterRunsOnceAndKeepsItsResult) {
  ASSERT_TRUE(fonts::Register());
  const auto faces = toolkit::RegisteredFaces();
  EXPECT_TRUE(fonts::Register());
  EXPECT_EQ(toolkit::RegisteredFaces().size(), faces.size());

  std::vector<std::string> families;
  for (const auto& face : faces) {
    families.push_back(face.Family + (face.Bold ? " Bold" : "") + (face.Italic ? " Italic" : ""));
  }
  EXPECT_EQ(families, (std::vector<std::string>{"JetBrains Mono", "JetBrains Mono Bold",
                                                "JetBrains Mono Italic", "WenQuanYi Micro Hei",
                                                "WenQuanYi Micro Hei Mono"}));
}

TEST(Fonts, EveryInterfaceTextHasItsGlyphsAtEverySizeAndWeightTheViewsUse) {
  ASSERT_TRUE(fonts::Register());
  const float sizes[] = {11, 11.5f, 12, 12.5f, 13, 14, 17, 18};
  toolkit::FrameDriver driver({4000, 4000});
  driver.SetContent([&](toolkit::Frame& f) {
    toolkit::Column(f, {}, [&](const toolkit::Element&) {
      for (std::string_view text : testing::kInterfaceTexts) {
        for (float size : sizes) {
          toolkit::Text(f, text, {.size = size});
          toolkit::Text(f, text, {.size = size, .bold = true});
        }
        toolkit::Text(f, text, {.size = 13, .family = "JetBrains Mono"});
      }
    });
  });
  driver.Step();
  driver.Settle();
  EXPECT_EQ(driver.Texts().size(), testing::kInterfaceTexts.size() * (2 * std::size(sizes) + 1));
  EXPECT_EQ(driver.TextsMissingGlyphs(), std::vector<std::string>{});
}

}  // namespace
}  // namespace corvane::assets
