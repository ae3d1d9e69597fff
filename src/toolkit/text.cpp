#include "toolkit/text.h"

#include <cfloat>
#include <cmath>
#include <string>

#include "toolkit/imgui_convert.h"
#include "toolkit/layout_px.h"
#include "toolkit/text_px.h"

namespace corvane::toolkit {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// The longest start of the text that fits the width with an ellipsis after it.
std::string_view fitWithEllipsis(const GlyphAtlas::Baked& font, std::string_view text, float width,
                                 float* ellipsisWidth) {
  *ellipsisWidth = MeasureTextPx(font, kEllipsis).x;
  const char* remaining = nullptr;
  font.font->CalcTextSizeA(font.drawSize, std::max(width - *ellipsisWidth, 0.0f), 0, text.data(),
                           text.data() + text.size(), &remaining);
  return text.substr(0, static_cast<size_t>(remaining - text.data()));
}

}  // namespace

GlyphAtlas::Baked FontFor(FrameState& st, const TextStyle& style, std::string_view text) {
  FontRequest request;
  request.family = style.family.empty() ? std::string_view(st.theme.FontFamily) : style.family;
  request.size = style.size > 0 ? style.size : st.theme.FontSize;
  request.bold = style.bold;
  request.italic = style.italic;
  return st.atlas->Font(request, st.scale, text);
}

Vec2 MeasureTextPx(const GlyphAtlas::Baked& font, std::string_view text) {
  ImVec2 size =
      font.font->CalcTextSizeA(font.drawSize, FLT_MAX, 0, text.data(), text.data() + text.size());
  return {std::ceil(size.x), std::ceil(size.y)};
}

Vec2 MeasureText(Frame& f, std::string_view text, const TextStyle& style) {
  FrameState& st = f.State();
  Vec2 px = MeasureTextPx(FontFor(st, style, text), text);
  return {px.x / st.scale, px.y / st.scale};
}

Element Text(Frame& f, std::string_view text, const TextStyle& style) {
  FrameState& st = f.State();
  GlyphAtlas::Baked font = FontFor(st, style, text);
  Vec2 natural = MeasureTextPx(font, text);
  Style box;
  box.grow = style.grow;
  box.shrink = style.shrink;
  Rect rect = PlaceLeaf(st, box, natural);

  Color color = style.color.IsTransparent() ? st.theme.Text : style.color;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  Vec2 at{rect.min.x, std::round(rect.min.y + (rect.Height() - natural.y) / 2)};
  std::string_view shown = text;
  std::string truncated;
  if (rect.Width() + 0.5f < natural.x) {
    float ellipsisWidth = 0;
    std::string_view head = fitWithEllipsis(font, text, rect.Width(), &ellipsisWidth);
    dl->AddText(font.font, font.drawSize, ToIm(at), ToU32(color), head.data(),
                head.data() + head.size());
    float headWidth = MeasureTextPx(font, head).x;
    dl->AddText(font.font, font.drawSize, {at.x + headWidth, at.y}, ToU32(color), kEllipsis.data(),
                kEllipsis.data() + kEllipsis.size());
    truncated = std::string(head) + std::string(kEllipsis);
    shown = truncated;
  } else {
    dl->AddText(font.font, font.drawSize, ToIm(at), ToU32(color), text.data(),
                text.data() + text.size());
  }
  if (st.recording) {
    st.Record(st.texts, shown, rect, GlyphAtlas::HasGlyphs(font.font, text));
  }
  if (!style.key.empty()) {
    st.Record(st.keyed, style.key, rect);
  }
  Element el;
  el.Bounds = st.ToUnits(rect);
  el.Hovered =
      ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(ToIm(rect.min), ToIm(rect.max));
  return el;
}

}  // namespace corvane::toolkit
