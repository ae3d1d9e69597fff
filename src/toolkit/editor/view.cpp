#include "toolkit/editor/view.h"

#include <imgui.h>

#include "toolkit/editor/view_parts.h"
#include "toolkit/frame_state.h"

namespace corvane::toolkit::editor {
namespace {

// The view gives up the keyboard on a click elsewhere, and when another view or terminal took
// it (they note the last taker in the frame state and compare, as terminals do).
void followFocus(FrameState& st, State& s, Rect bounds, const ViewStyle& style) {
  const ImGuiIO& io = ImGui::GetIO();
  const Vec2 mouse{io.MousePos.x / st.scale, io.MousePos.y / st.scale};
  if (s.focused && st.keyboardTerminal != &s) {
    s.focused = false;
  }
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
    s.focused = bounds.Contains(mouse) &&
                ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  }
  if (style.takeFocus) {
    s.focused = true;
  }
  if (s.focused) {
    st.keyboardTerminal = &s;
  }
}

}  // namespace

ViewResult View(Frame& f, State& s, const ViewStyle& style) {
  FrameState& st = f.State();
  const Palette palette = style.palette != nullptr ? *style.palette
                          : f.CurrentTheme().Dark  ? Palette::Dark()
                                                   : Palette::Light();
  Style outer;
  outer.grow = style.grow;
  outer.shrink = true;
  outer.align = Align::Stretch;
  outer.background = palette.background;
  outer.clip = true;
  outer.key = style.key;
  ViewResult result;
  result.element = Column(f, outer, [&](const Element& self) {
    followFocus(st, s, self.Bounds, style);
    const bool keyboard = s.focused && style.keyboard;
    if (keyboard) {
      HandleKeys(f, s);
    }
    if (s.find.bar != Bar::None) {
      FindBar(f, s, palette, keyboard);
    }
    TextArea(f, s, palette, keyboard && s.target == KeyTarget::Text);
  });
  result.focused = s.focused;
  return result;
}

}  // namespace corvane::toolkit::editor
