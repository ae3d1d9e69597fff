#pragma once

#include "toolkit/color.h"

namespace corvane::toolkit::terminal {

// Dim text: its colour halfway to the background, as xterm draws it.
Color DimToward(Color ink, Color background);

// How a glyph sits in the cells it covers: its em size times `scale`, `x` pixels from the
// cells' left edge.
struct GlyphFit {
  float scale = 1;
  float x = 0;
};
// A glyph `advance` pixels wide at em `emPixels` in cells `boxWidth` × `boxHeight`: a wide
// character's glyph fills the width of its two cells as far as the height allows, and is centred
// across them; a narrow one keeps its size.
GlyphFit FitGlyph(float advance, float emPixels, float boxWidth, float boxHeight, bool wide);

}  // namespace corvane::toolkit::terminal
