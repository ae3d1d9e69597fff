#pragma once

#include <imgui.h>

#include <cstdint>
#include <string_view>

#include "toolkit/color.h"
#include "toolkit/frame_state.h"
#include "toolkit/geometry.h"
#include "toolkit/glyph_atlas.h"
#include "toolkit/terminal/cell_fit.h"
#include "toolkit/terminal/screen.h"

namespace corvane::toolkit::terminal {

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
