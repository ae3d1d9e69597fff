/*
 * Plain arithmetic without state: one blend of colours and one glyph placement.
 */
#include "toolkit/terminal/cell_fit.h"

#include <algorithm>

namespace corvane::toolkit::terminal {

Color DimToward(Color ink, Color background) {
  // Summed as int, so 200 and 101 give 150.
  auto half = [](std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>((static_cast<int>(a) + b) / 2);
  };
  return {half(ink.r, background.r), half(ink.g, background.g), half(ink.b, background.b), ink.a};
}

GlyphFit FitGlyph(float advance, float emPixels, float boxWidth, float boxHeight, bool wide) {
  if (advance <= 0 || emPixels <= 0) {
    return {};
  }
  float scale = 1;
  if (wide || advance > boxWidth) {
    // Advance 10, em 16, box 20 by 18: min(2, 1.125) is 1.125, leaving x at 4.375.
    scale = std::min(boxWidth / advance, boxHeight / emPixels);
  }
  return {scale, (boxWidth - advance * scale) / 2};
}

}  // namespace corvane::toolkit::terminal
