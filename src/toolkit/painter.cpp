#include "toolkit/painter.h"

#include <algorithm>
#include <cmath>

#include "toolkit/frame_state.h"
#include "toolkit/imgui_convert.h"
#include "toolkit/paint_px.h"

namespace corvane::toolkit {

void FillRectPx(ImDrawList* dl, Rect r, Color c, float radius) {
  if (!c.IsTransparent()) {
    dl->AddRectFilled(ToIm(r.min), ToIm(r.max), ToU32(c), radius);
  }
}

void StrokeRectPx(ImDrawList* dl, Rect r, Color c, float radius, float width) {
  if (c.IsTransparent() || width <= 0) {
    return;
  }
  // Dear ImGui strokes centred on a path it already moves half a pixel inwards (onto pixel
  // centres); move it the rest of the way so the stroke stays inside the box as CSS borders do
  // and a one-pixel border covers one row of pixels, not two at half strength.
  float inset = std::max(width / 2 - 0.5f, 0.0f);
  dl->AddRect({r.min.x + inset, r.min.y + inset}, {r.max.x - inset, r.max.y - inset}, ToU32(c),
              std::max(radius - inset, 0.0f), 0, width);
}

void DropShadowPx(ImDrawList* dl, Rect r, float radius, const Shadow& shadow, float scale) {
  if (shadow.color.IsTransparent()) {
    return;
  }
  Rect base = r.Translated(shadow.offset * scale).Expanded(shadow.spread * scale);
  float blur = shadow.blur * scale;
  int layers = std::max(1, static_cast<int>(std::ceil(blur)) + 1);
  // Layers stacked with alpha a/n add up to roughly a in the middle and fade out over the blur.
  auto alpha = static_cast<std::uint8_t>(
      std::clamp(std::lround(shadow.color.a / static_cast<float>(layers)), 1L, 255L));
  for (int i = 0; i < layers; ++i) {
    float grow = layers == 1 ? 0 : blur * (static_cast<float>(i) / (layers - 1) - 0.5f);
    FillRectPx(dl, base.Expanded(grow), shadow.color.WithAlpha(alpha),
               radius + std::max(grow, 0.0f));
  }
}

Painter::Painter(Frame& f) : f(f) {}

void Painter::FillRect(Rect r, Color c, float radius) {
  float s = f.State().scale;
  FillRectPx(ImGui::GetWindowDrawList(), {r.min * s, r.max * s}, c, radius * s);
}

void Painter::StrokeRect(Rect r, Color c, float radius, float width) {
  float s = f.State().scale;
  StrokeRectPx(ImGui::GetWindowDrawList(), {r.min * s, r.max * s}, c, radius * s, width * s);
}

void Painter::Line(Vec2 a, Vec2 b, Color c, float width) {
  float s = f.State().scale;
  ImGui::GetWindowDrawList()->AddLine(ToIm(a * s), ToIm(b * s), ToU32(c), width * s);
}

void Painter::FillCircle(Vec2 center, float radius, Color c) {
  float s = f.State().scale;
  ImGui::GetWindowDrawList()->AddCircleFilled(ToIm(center * s), radius * s, ToU32(c));
}

void Painter::DropShadow(Rect r, float radius, const Shadow& shadow) {
  float s = f.State().scale;
  DropShadowPx(ImGui::GetWindowDrawList(), {r.min * s, r.max * s}, radius * s, shadow, s);
}

void Painter::PushClip(Rect r) {
  float s = f.State().scale;
  ImGui::PushClipRect(ToIm(r.min * s), ToIm(r.max * s), true);
}

void Painter::PopClip() {
  ImGui::PopClipRect();
}

void PaintUnder(Frame&, FunctionRef<void()> content, FunctionRef<void()> under) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImDrawListSplitter splitter;
  splitter.Split(dl, 2);
  splitter.SetCurrentChannel(dl, 1);
  content();
  splitter.SetCurrentChannel(dl, 0);
  under();
  splitter.Merge(dl);
}

}  // namespace corvane::toolkit
