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

TEST(Fonts, FailuresNameTheFontAndEndTheSequence) {
  const std::string junk = "no font here";
  const std::vector<std::uint8_t> notFont = testing::Gzip(junk);
  const std::uint8_t broken[] = {0x1f, 0x8b, 0x08, 0x00, 0x01};
  const size_t before = toolkit::RegisteredFaces().size();

  fonts::CarriedFont undecodable[] = {{"Broken Sans", broken}, {"Later", FontRegularGz()}};
  auto first = fonts::RegisterAll(undecodable);
  ASSERT_FALSE(first);
  EXPECT_TRUE(first.error().Message().starts_with("解压 Broken Sans 字体失败: "))
      << first.error().Message();

  fonts::CarriedFont unreadable[] = {{"Junk Mono", notFont}};
  auto second = fonts::RegisterAll(unreadable);
  ASSERT_FALSE(second);
  EXPECT_TRUE(second.error().Message().starts_with("failed to register Junk Mono: "))
      << second.error().Message();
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
