/*
 * Checks how a glyph is scaled and centred in its terminal cells, and how dim text gets its
 * colour.
 */
#include <gtest/gtest.h>

#include "toolkit/terminal/cell_fit.h"

namespace corvane::toolkit::terminal {
namespace {

TEST(TerminalCellFit, AWideGlyphFillsItsTwoCellsAndANarrowOneKeepsItsSize) {
  struct Case {
    const char* what;
    float advance, em, boxWidth, boxHeight;
    bool wide;
    float scale, x;
  };
  // For a wide glyph the expected scale is the smaller of boxWidth / advance and boxHeight / em;
  // for a narrow one it is boxWidth / advance, capped at 1. x is half the width left over, as in
  // (7.8 - 6) / 2 = 0.9.
  const Case cases[] = {
      // A CJK glyph one em wide in two cells of 0.6 em: grown to fill them, as far as the
      // row's height allows.
      {"ideograph", 13, 13, 15.6f, 15.6f, true, 1.2f, 0},
      {"ideograph in a short row", 13, 13, 15.6f, 14.3f, true, 1.1f, (15.6f - 14.3f) / 2},
      {"wider than its cells", 20, 13, 15.6f, 16, true, 0.78f, 0},
      {"narrow", 7.8f, 13, 7.8f, 16, false, 1, 0},
      {"narrow but smaller", 6, 13, 7.8f, 16, false, 1, 0.9f},
      {"narrow and too wide", 15.6f, 13, 7.8f, 16, false, 0.5f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GlyphFit fit = FitGlyph(c.advance, c.em, c.boxWidth, c.boxHeight, c.wide);
    EXPECT_NEAR(fit.scale, c.scale, 1e-3);
    EXPECT_NEAR(fit.x, c.x, 1e-3);
    EXPECT_LE(c.advance * fit.scale, c.boxWidth + 1e-3);
  }
}

TEST(TerminalCellFit, DimTextIsHalfwayToTheBackground) {
  // Halfway between 0xFF and 0 is 127.5, which has to come out rounded down, as 0x7F.
  EXPECT_EQ(DimToward(Color::Hex(0xFFFFFF), Color::Hex(0x000000)), Color::Hex(0x7F7F7F));
  EXPECT_EQ(DimToward(Color::Hex(0x204060), Color::Hex(0x204060)), Color::Hex(0x204060));
}

}  // namespace
}  // namespace corvane::toolkit::terminal
