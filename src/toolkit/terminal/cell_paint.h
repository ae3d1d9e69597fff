#pragma once

#include <imgui.h>

#include <cstdint>
#include <string_view>

#include "toolkit/color.h"
#include "toolkit/frame_state.h"
#include "toolkit/geometry.h"
#include "toolkit/glyph_atlas.h"
#include "toolkit/terminal/screen.h"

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

// One piece of a row's text in one look.
struct TextRun {
  std::string_view utf8;
  char32_t cell = 0;  // the cell's code when the run is one character beyond ASCII
  int cells = 1;      // columns covered
  Rect box;           // pixels
  Color ink;
};
void DrawRunText(FrameState& st, ImDrawList* dl, const GlyphAtlas::Baked& font, const TextRun& run);

// Attributes drawn over cells never written, as lines across a cleared stretch.
inline constexpr std::uint8_t kDrawnOverBlanks = attr::Underline | attr::Overline;

// The lines a pen draws over its cells: underlines in their styles and colour, overline,
// strike-through.
struct Decorations {
  std::uint8_t attrs = 0;
  UnderlineStyle underline = UnderlineStyle::Single;
  Color ink;
  Color underlineInk;
};
void DrawDecorations(ImDrawList* dl, Rect box, const Decorations& d, float thickness);

}  // namespace corvane::toolkit::terminal
