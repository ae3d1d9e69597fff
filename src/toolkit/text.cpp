/*
 * Measures text and draws it through ImGui, on one line or wrapped. Both ways run in the same
 * order: choose the font, measure, let the layout place a box of that size, draw into the
 * rectangle it returns, then record the text and return its element. Fonts, measuring and drawing
 * work in pixels; the sizes and bounds handed to callers are in units.
 */
#include "toolkit/text.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "toolkit/imgui_convert.h"
#include "toolkit/layout_px.h"
#include "toolkit/text_px.h"
#include "toolkit/text_wrap.h"

namespace corvane::toolkit {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// The longest start of the text that fits the width with an ellipsis after it.
std::string_view fitWithEllipsis(const GlyphAtlas::Baked& font, std::string_view text, float width,
                                 float* ellipsisWidth) {
  *ellipsisWidth = MeasureTextPx(font, kEllipsis).x;
  const char* remaining = nullptr;
  // The ellipsis takes its share first: of 100 pixels with an ellipsis of 12, the text gets 88.
  // The floor of 0 covers a box narrower than the ellipsis. ImGui leaves `remaining` at the first
  // character that did not fit.
  font.font->CalcTextSizeA(font.drawSize, std::max(width - *ellipsisWidth, 0.0f), 0, text.data(),
                           text.data() + text.size(), &remaining);
  return text.substr(0, static_cast<size_t>(remaining - text.data()));
}

// A transparent colour in the style stands for "not set" and gives the theme's.
Color colorOf(const FrameState& st, const TextStyle& style) {
  return style.color.IsTransparent() ? st.theme.Text : style.color;
}

// Texts are recorded only while recording is on, but a style with a key records its rectangle
// regardless.
void noteText(FrameState& st, const TextStyle& style, std::string_view shown, Rect rect,
              bool complete) {
  if (st.recording) {
    st.Record(st.texts, shown, rect, complete);
  }
  if (!style.key.empty()) {
    st.Record(st.keyed, style.key, rect);
  }
}

Element textElement(const FrameState& st, Rect rect) {
  Element el;
  el.Bounds = st.ToUnits(rect);
  // The hover test uses the pixel rectangle, as ImGui does, and also needs the current window to
  // be the hovered one.
  el.Hovered =
      ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(ToIm(rect.min), ToIm(rect.max));
  return el;
}

// The widest a wrapped text may be, in pixels: the room its container gives, and its own limit.
float wrapLimit(const FrameState& st, const TextStyle& style) {
  float limit = st.stack.back().inner.Width();
  // A negative width means no limit of its own. The result is at least 1 pixel, even in a
  // container with no room.
  if (style.wrapWidth >= 0) {
    limit = std::min(limit, st.Px(style.wrapWidth));
  }
  return std::max(limit, 1.0f);
}

// Wraps before placing, because the box's height depends on the number of lines. The lines are not
// wrapped again if the layout then gives a narrower rectangle.
Element wrappedText(Frame& f, std::string_view text, const TextStyle& style) {
  FrameState& st = f.State();
  GlyphAtlas::Baked font = FontFor(st, style, text);
  // ImGui gives advances at the font's own size. Drawn at 18 from a font of size 36, an advance of
  // 20 counts as 10.
  const float scale = font.drawSize / font.font->FontSize;
  std::vector<std::string_view> lines = WrapLines(text, wrapLimit(st, style), [&](char32_t c) {
    return font.font->GetCharAdvance(static_cast<ImWchar>(c)) * scale;
  });
  const float lineHeight = std::ceil(font.drawSize);
  std::vector<float> widths;
  float widest = 0;
  for (std::string_view line : lines) {
    widths.push_back(MeasureTextPx(font, line).x);
    widest = std::max(widest, widths.back());
  }
  Style box;
  box.grow = style.grow;
  box.shrink = style.shrink;
  Rect rect = PlaceLeaf(st, box, {widest, lineHeight * static_cast<float>(lines.size())});
  ImDrawList* dl = ImGui::GetWindowDrawList();
  for (size_t i = 0; i < lines.size(); ++i) {
    float x = rect.min.x + (style.centerLines ? std::round((rect.Width() - widths[i]) / 2) : 0);
    ImVec2 at{x, rect.min.y + lineHeight * static_cast<float>(i)};
    dl->AddText(font.font, font.drawSize, at, ToU32(colorOf(st, style)), lines[i].data(),
                lines[i].data() + lines[i].size());
  }
  noteText(st, style, text, rect, GlyphAtlas::HasGlyphs(font.font, text));
  return textElement(st, rect);
}

}  // namespace

// An empty family or a size of 0 or less falls back to the theme's.
GlyphAtlas::Baked FontFor(FrameState& st, const TextStyle& style, std::string_view text) {
  FontRequest request;
  request.family = style.family.empty() ? std::string_view(st.theme.FontFamily) : style.family;
  request.size = style.size > 0 ? style.size : st.theme.FontSize;
  request.bold = style.bold;
  request.italic = style.italic;
  return st.atlas->Font(request, st.scale, text);
}

// Measures without a width limit or wrapping. Rounding up, 40.2 to 41, makes a box of this size
// hold the text.
Vec2 MeasureTextPx(const GlyphAtlas::Baked& font, std::string_view text) {
  ImVec2 size =
      font.font->CalcTextSizeA(font.drawSize, FLT_MAX, 0, text.data(), text.data() + text.size());
  return {std::ceil(size.x), std::ceil(size.y)};
}

// Measures the text unwrapped, even if the style asks for wrapping. At a scale of 1.5, 150 pixels
// come back as 100 units.
Vec2 MeasureText(Frame& f, std::string_view text, const TextStyle& style) {
  FrameState& st = f.State();
  Vec2 px = MeasureTextPx(FontFor(st, style, text), text);
  return {px.x / st.scale, px.y / st.scale};
}

Element Text(Frame& f, std::string_view text, const TextStyle& style) {
  if (style.wrap) {
    return wrappedText(f, text, style);
  }
  FrameState& st = f.State();
  GlyphAtlas::Baked font = FontFor(st, style, text);
  Vec2 natural = MeasureTextPx(font, text);
  Style box;
  box.grow = style.grow;
  box.shrink = style.shrink;
  Rect rect = PlaceLeaf(st, box, natural);

  Color color = colorOf(st, style);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  Vec2 at{rect.min.x, std::round(rect.min.y + (rect.Height() - natural.y) / 2)};
  std::string_view shown = text;
  std::string truncated;
  // The half pixel forgives rounding in the layout: text 100 wide is drawn whole in 99.6 and
  // shortened in 99.4.
  if (rect.Width() + 0.5f < natural.x) {
    float ellipsisWidth = 0;
    std::string_view head = fitWithEllipsis(font, text, rect.Width(), &ellipsisWidth);
    dl->AddText(font.font, font.drawSize, ToIm(at), ToU32(color), head.data(),
                head.data() + head.size());
    float headWidth = MeasureTextPx(font, head).x;
    dl->AddText(font.font, font.drawSize, {at.x + headWidth, at.y}, ToU32(color), kEllipsis.data(),
                kEllipsis.data() + kEllipsis.size());
    // Declared outside this block because `shown` points into it until noteText has run.
    truncated = std::string(head) + std::string(kEllipsis);
    shown = truncated;
  } else {
    dl->AddText(font.font, font.drawSize, ToIm(at), ToU32(color), text.data(),
                text.data() + text.size());
  }
  // Records the text as drawn, ellipsis included, while the glyph check covers the whole original.
  noteText(st, style, shown, rect, GlyphAtlas::HasGlyphs(font.font, text));
  return textElement(st, rect);
}

}  // namespace corvane::toolkit
