/*
 * Draws a terminal run's text and its line decorations into an ImGui draw list. Text takes one of
 * three paths: a plain run goes out as it is, while a run with a cell is drawn from the atlas
 * font, or as an image from an installed font, and fitted to its box. Decorations are placed from
 * the box alone, in whole-pixel thicknesses, and their patterns are tied to absolute x so that
 * neighbouring runs join up.
 */
#include "toolkit/terminal/cell_paint.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "toolkit/imgui_convert.h"
#include "toolkit/paint_px.h"
#include "toolkit/terminal/cluster.h"

namespace corvane::toolkit::terminal {
namespace {

constexpr char32_t kEmojiPresentation = 0xFE0F;
constexpr ImU32 kUntinted = IM_COL32_WHITE;

bool asksForEmoji(char32_t cell) {
  return IsCluster(cell) && ClusterChars(cell).find(kEmojiPresentation) != std::u32string::npos;
}

// A glyph of an installed font drawn into the run's box; false when no font has it.
bool drawBoxGlyph(FrameState& st, ImDrawList* dl, const GlyphAtlas::Baked& font, const TextRun& run,
                  bool color) {
  // The glyph and its texture are requested at whole-pixel sizes, and the corner is rounded too,
  // so the image is not resampled when drawn.
  const int width = static_cast<int>(std::lround(run.box.Width()));
  const int height = static_cast<int>(std::lround(run.box.Height()));
  const BoxGlyph* glyph =
      st.boxGlyphs.Glyph(BaseChar(run.cell), color, width, height, font.drawSize);
  if (glyph == nullptr) {
    return false;
  }
  // A glyph that was found counts as handled even if no texture comes back; the caller then draws
  // no text in its place.
  if (st.textures != nullptr) {
    if (ImTextureID texture = st.textures->Texture(glyph->image, width, height)) {
      const Vec2 at{std::round(run.box.min.x), std::round(run.box.min.y)};
      // The tint multiplies the image: white keeps a colour glyph's own colours, while the others
      // take the run's ink.
      dl->AddImage(texture, ToIm(at),
                   ToIm({at.x + static_cast<float>(width), at.y + static_cast<float>(height)}),
                   {0, 0}, {1, 1}, glyph->color ? kUntinted : ToU32(run.ink));
    }
  }
  return true;
}

float advanceOf(const ImFont* font, float emPixels, std::string_view text) {
  return font->CalcTextSizeA(emPixels, FLT_MAX, 0, text.data(), text.data() + text.size()).x;
}

// A straight line `t` pixels thick whose top is the pixel row at `top`: crisp, never smeared
// over two rows.
void lineAt(ImDrawList* dl, float x0, float x1, float top, ImU32 ink, float t) {
  const float y = std::round(top);
  dl->AddRectFilled({x0, y}, {x1, y + t}, ink);
}

void underlineAt(ImDrawList* dl, Rect box, float y, UnderlineStyle style, ImU32 ink, float t) {
  const float x0 = box.min.x;
  const float x1 = box.max.x;
  switch (style) {
    case UnderlineStyle::Single:
      lineAt(dl, x0, x1, y - t / 2, ink, t);
      return;
    case UnderlineStyle::Double:
      lineAt(dl, x0, x1, y - t / 2, ink, t);
      // The second line lies above the first with a gap of one thickness between them.
      lineAt(dl, x0, x1, y - t / 2 - 2 * t, ink, t);
      return;
    case UnderlineStyle::Curly: {
      // A wave of one period every six line widths, in phase from cell to cell.
      const float amplitude = 1.5f * t;
      const float period = 6 * t;
      std::vector<ImVec2> wave;
      // The loop runs slightly past the right edge and clamps x, so the wave reaches the edge. It
      // stays between y - 3t and y.
      for (float x = x0; x <= x1 + 0.5f; x += std::max(1.0f, t / 2)) {
        const float phase = std::fmod(x, period) / period * 2 * std::numbers::pi_v<float>;
        wave.push_back({std::min(x, x1), y - amplitude + amplitude * std::sin(phase)});
      }
      dl->AddPolyline(wave.data(), static_cast<int>(wave.size()), ink, 0, t);
      return;
    }
    case UnderlineStyle::Dotted:
    case UnderlineStyle::Dashed: {
      const bool dots = style == UnderlineStyle::Dotted;
      const float on = dots ? t : 3 * t;
      const float step = dots ? 2 * t : 5 * t;
      // Dashes line up from cell to cell: they are counted from the origin, not the run.
      for (float x = std::floor(x0 / step) * step; x < x1; x += step) {
        // The first dash may begin left of the box. With t = 1 and x0 = 7, the dash from 5 to 8 is
        // cut to 7 to 8; with x0 = 9 it has already ended and is skipped.
        const float from = std::max(x, x0);
        const float to = std::min(x + on, x1);
        if (to > from) {
          dl->AddRectFilled({from, y - t / 2}, {to, y + t / 2}, ink);
        }
      }
      return;
    }
  }
}

}  // namespace

void DrawRunText(FrameState& st, ImDrawList* dl, const GlyphAtlas::Baked& font,
                 const TextRun& run) {
  const char* begin = run.utf8.data();
  const char* end = begin + run.utf8.size();
  if (run.cell != 0) {
    const bool color = PrefersColor(BaseChar(run.cell), asksForEmoji(run.cell));
    const bool inAtlas = !color && GlyphAtlas::HasGlyphs(font.font, run.utf8);
    // The atlas is passed over when colour is preferred or it lacks a glyph. If no installed font
    // helps either, the text is still drawn with the atlas font below.
    if (!inAtlas && drawBoxGlyph(st, dl, font, run, color)) {
      return;
    }
    const float advance = advanceOf(font.font, font.drawSize, run.utf8);
    const GlyphFit fit =
        FitGlyph(advance, font.drawSize, run.box.Width(), run.box.Height(), run.cells > 1);
    const float size = font.drawSize * fit.scale;
    // Centred vertically by the scaled size, so a shrunken glyph does not stick to the top of its
    // box.
    dl->AddText(font.font, size,
                {run.box.min.x + fit.x, run.box.min.y + (run.box.Height() - size) / 2},
                ToU32(run.ink), begin, end);
    return;
  }
  dl->AddText(font.font, font.drawSize,
              {run.box.min.x, run.box.min.y + (run.box.Height() - font.drawSize) / 2},
              ToU32(run.ink), begin, end);
}

void DrawDecorations(ImDrawList* dl, Rect box, const Decorations& d, float thickness) {
  // At least one whole pixel, so thin lines do not vanish at small scales.
  const float t = std::max(1.0f, std::round(thickness));
  if ((d.attrs & attr::Underline) != 0) {
    // With the box's bottom at 20 and t = 2, y is 17 and a single line covers 16 to 18, one
    // thickness clear of the edge.
    underlineAt(dl, box, box.max.y - 1.5f * t, d.underline, ToU32(d.underlineInk), t);
  }
  if ((d.attrs & attr::Overline) != 0) {
    lineAt(dl, box.min.x, box.max.x, box.min.y, ToU32(d.ink), t);
  }
  if ((d.attrs & attr::Strike) != 0) {
    lineAt(dl, box.min.x, box.max.x, (box.min.y + box.max.y - t) / 2, ToU32(d.ink), t);
  }
}

}  // namespace corvane::toolkit::terminal
