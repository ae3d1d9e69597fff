/*
 * Builds a switch, a checkbox, a two-pane splitter and a text input on top of ImGui, each editing
 * a value that the caller owns and passes by reference. The first three lay themselves out from
 * the value as it stands and apply a click or drag afterwards, so their own drawing shows the
 * change in the next frame. Their element bounds are in toolkit units and are multiplied by the
 * frame's scale before drawing, whereas the input works on a rectangle that is already in pixels.
 * The input also marks typed keys as taken, so it has to be built before whatever else reads the
 * strokes.
 */
#include "toolkit/widgets.h"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "toolkit/anim.h"
#include "toolkit/imgui_convert.h"
#include "toolkit/layout_px.h"
#include "toolkit/paint_px.h"
#include "toolkit/text.h"
#include "toolkit/text_px.h"

namespace corvane::toolkit {
namespace {

constexpr float kSwitchWidth = 34;
constexpr float kSwitchHeight = 20;
constexpr float kKnobInset = 2;
constexpr double kSwitchSeconds = 0.15;
constexpr float kCheckboxSize = 16;
constexpr float kDividerHitWidth = 6;
constexpr float kDefaultInputWidth = 180;

// Keeps a dragged divider's first pane within the room the row has.
float clampedFirst(float wanted, float rowWidth, const SplitterStyle& s) {
  // The 1 is the divider's width. With the default minimums a row of 600 allows 600 - 240 - 1 =
  // 359, while a row of 300 would allow only 59 and is raised to minFirst, 120. Without that the
  // upper bound could fall below the lower one, which std::clamp does not permit; in such a narrow
  // row the second pane gives way.
  float most = std::max(rowWidth - s.minSecond - 1, s.minFirst);
  return std::clamp(wanted, s.minFirst, most);
}

// What was typed while an input had the keyboard is the input's, also the Enter that ends its
// editing within the frame: a terminal built later in the frame must not see it again. Chords
// with Ctrl, Alt or Super stay free for shortcuts.
void takeTyping(FrameState& st) {
  for (KeyStroke& stroke : st.strokes) {
    // Shift alone does not spare a stroke: Shift+A is taken, Ctrl+Shift+A is left.
    if ((stroke.mods & (ModCtrl | ModAlt | ModSuper)) == 0) {
      stroke.taken = true;
    }
  }
}

}  // namespace

bool Switch(Frame& f, bool& on, std::string_view key, std::string_view name) {
  const Theme& t = f.CurrentTheme();
  Style track;
  track.width = kSwitchWidth;
  track.height = kSwitchHeight;
  track.radius = kSwitchHeight / 2;
  track.background = on ? t.Accent : t.SurfacePressed;
  track.hoverBackground = on ? t.AccentHover : t.Border;
  track.clickable = true;
  track.cursor = Cursor::Hand;
  track.key = key;
  Element el = Row(f, track, [&](const Element& self) {
    // The target is 0 or 1 and the position runs between them, so the knob slides after a flip
    // while the track's colour changes at once.
    float position = Animate(f, "knob", on ? 1.0f : 0.0f, kSwitchSeconds);
    FrameState& st = f.State();
    float knob = kSwitchHeight - 2 * kKnobInset;
    // The knob is 20 - 2 * 2 = 16 across and travels 34 - 16 - 4 = 14, so its left edge moves from
    // 2 to 16 and keeps the same inset of 2 at both ends.
    Vec2 origin = self.Bounds.min +
                  Vec2{kKnobInset + (kSwitchWidth - knob - 2 * kKnobInset) * position, kKnobInset};
    Rect r{origin * st.scale, (origin + Vec2{knob, knob}) * st.scale};
    ImDrawList* dl = ImGui::GetWindowDrawList();
    DropShadowPx(dl, r, st.Px(knob / 2), {Color::Hex(0x000000, 0x33), {0, 1}, 2, 0}, st.scale);
    FillRectPx(dl, r, Color::Hex(0xFFFFFF), st.Px(knob / 2));
  });
  if (!name.empty()) {
    FrameState& st = f.State();
    // Recorded in pixels, like the rectangles of the texts, hence the scaling of the bounds.
    st.Record(st.named, name, Rect{el.Bounds.min * st.scale, el.Bounds.max * st.scale});
  }
  if (el.Clicked) {
    on = !on;
  }
  return el.Clicked;
}

bool Checkbox(Frame& f, bool& on, std::string_view label, std::string_view key) {
  const Theme& t = f.CurrentTheme();
  Style row;
  row.key = key;
  row.gap = 8;
  row.align = Align::Center;
  row.clickable = true;
  row.cursor = Cursor::Hand;
  // Only this outer row is clickable; the square and the label inside it carry no click handling
  // of their own, which makes them one target.
  Element el = Row(f, row, [&](const Element& self) {
    Style box;
    box.width = kCheckboxSize;
    box.height = kCheckboxSize;
    box.radius = 3;
    box.borderWidth = 1;
    box.border = on ? t.Accent : self.Hovered ? t.TextMuted : t.Border;
    box.background = on ? t.Accent : t.Surface;
    Row(f, box, [&](const Element& square) {
      if (!on) {
        return;
      }
      const FrameState& st = f.State();
      const Vec2 o = square.Bounds.min;
      const float s = kCheckboxSize;
      // The tick's corners are fractions of the box, so they follow kCheckboxSize: the first lies
      // at 16 * 0.25 = 4 across and 16 * 0.52 = 8.32 down.
      const ImVec2 tick[] = {ToIm((o + Vec2{s * 0.25f, s * 0.52f}) * st.scale),
                             ToIm((o + Vec2{s * 0.43f, s * 0.70f}) * st.scale),
                             ToIm((o + Vec2{s * 0.76f, s * 0.32f}) * st.scale)};
      ImGui::GetWindowDrawList()->AddPolyline(tick, 3, ToU32(Color::Hex(0xFFFFFF)), 0,
                                              1.8f * st.scale);
    });
    Text(f, label, {.size = 12, .color = t.Text});
  });
  if (el.Clicked) {
    on = !on;
  }
  return el.Clicked;
}

Element HorizontalSplitter(Frame& f, float& firstWidth, const SplitterStyle& style, Body first,
                           Body second) {
  const Theme& t = f.CurrentTheme();
  Style row;
  row.grow = style.grow;
  row.align = Align::Stretch;
  row.key = style.key;
  return Row(f, row, [&](const Element& self) {
    FrameState& st = f.State();
    Style pane;
    // The clamped width is used for this frame only and not stored. A row that becomes too narrow
    // squeezes the pane, and the caller's width comes back once there is room again.
    pane.width = clampedFirst(firstWidth, self.Bounds.Width(), style);
    pane.align = Align::Stretch;
    pane.clip = true;
    Column(f, pane, first);

    Style divider;
    divider.width = 1;
    divider.background = style.divider.IsTransparent() ? t.Border : style.divider;
    Element line = Box(f, divider);
    // The visible line is 1 wide; 3 more on either side make a strip of 7 that the pointer can
    // catch.
    Rect hit{{line.Bounds.min.x - kDividerHitWidth / 2, line.Bounds.min.y},
             {line.Bounds.max.x + kDividerHitWidth / 2, line.Bounds.max.y}};
    ImRect bb(ToIm(hit.min * st.scale), ToIm(hit.max * st.scale));
    ImGuiID id = ImGui::GetID("divider");
    if (ImGui::ItemAdd(bb, id)) {
      bool hovered = false;
      bool held = false;
      // Held stays true while the button is down even when the pointer leaves the strip, so a fast
      // drag is not lost.
      ImGui::ButtonBehavior(bb, id, &hovered, &held, 0);
      if (hovered || held) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
      }
      if (held) {
        float delta = ImGui::GetIO().MouseDelta.x / st.scale;
        // The drag starts from the width on screen, not from the stored one. If 400 is stored but
        // 300 is shown, moving 10 to the left gives 290 at once instead of first using up the
        // hidden 100.
        firstWidth = clampedFirst(pane.width + delta, self.Bounds.Width(), style);
      }
    }

    Style rest;
    rest.grow = 1;
    rest.shrink = true;
    rest.align = Align::Stretch;
    rest.clip = true;
    Column(f, rest, second);
  });
}

InputResult TextInput(Frame& f, std::string& value, const InputStyle& style) {
  FrameState& st = f.State();
  const Theme& t = st.theme;
  ElementId id = st.NextId(style.key);
  Style box;
  // A width of zero or more wins. Otherwise a growing input starts from 0 and takes its share of
  // the row, and one that does not grow gets the default of 180.
  box.width = style.width >= 0 ? style.width : style.grow > 0 ? 0 : kDefaultInputWidth;
  box.height = style.height;
  box.grow = style.grow;
  box.shrink = true;
  box.key = style.key;
  box.cursor = Cursor::Text;
  Rect rect = PlaceLeaf(st, box, {});
  Begun begun = BeginElement(f, box, id, rect);

  TextStyle textStyle{.size = style.fontSize};
  GlyphAtlas::Baked font = FontFor(st, textStyle, value);
  // Called only for its side effect: the placeholder's characters must be noted for baking too, as
  // they may not occur in the value.
  FontFor(st, textStyle, style.placeholder);
  // Centres the line in the field: 32 pixels high with a 13 pixel font leaves 9.5 above and below.
  // A font taller than the field gets no padding rather than a negative one.
  const float padY = std::max((rect.Height() - font.drawSize) / 2, 0.0f);
  // The inner item has the same "##input" label in every field, so this id is what tells the
  // fields apart. The lookup of inputId below must happen under it to match the id that
  // InputTextWithHint computes.
  ImGui::PushOverrideID(id);
  if ((style.autofocus && ImGui::IsWindowAppearing()) || style.takeFocus) {
    ImGui::SetKeyboardFocusHere();
    f.RequestFrame();  // the input becomes active in the next frame, before the user types on
  }
  // While it has the keyboard the input writes its own copy of the text back every frame; a
  // text the program put in meanwhile (a chosen file, a parsed command) must win, so the input
  // lets go and takes the keyboard again over the new text.
  const ImGuiID inputId = ImGui::GetID("##input");
  if (const ImGuiInputTextState* state = ImGui::GetInputTextState(inputId);
      state != nullptr && ImGui::GetActiveID() == inputId &&
      std::string_view(state->TextA.Data, static_cast<size_t>(state->CurLenA)) != value) {
    ImGui::ClearActiveID();
    ImGui::SetKeyboardFocusHere();
  }
  ImGui::SetCursorScreenPos(ToIm(rect.min));
  ImGui::SetNextItemWidth(rect.Width());
  ImGui::PushFont(font.font);
  ImGui::SetWindowFontScale(font.drawSize / font.font->FontSize);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {st.Px(10), padY});
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, ToVec4(t.TextMuted));
  // With EnterReturnsTrue the call's result reports Enter, not edits, so a change is found by
  // comparing with this copy.
  const std::string before = value;
  ImGuiInputTextFlags flags = ImGuiInputTextFlags_EnterReturnsTrue;
  if (style.masked) {
    flags |= ImGuiInputTextFlags_Password;
  }
  if (style.autofocus) {
    flags |= ImGuiInputTextFlags_AutoSelectAll;  // typing into a dialog's first field replaces it
  }
  std::string placeholder(style.placeholder);
  // Read before the input runs, because Enter ends its activity during the call and IsItemActive
  // then answers false.
  const bool wasActive = ImGui::GetActiveID() == inputId;
  InputResult result;
  ImGui::BeginDisabled(!style.enabled);
  result.submitted = ImGui::InputTextWithHint("##input", placeholder.c_str(), &value, flags);
  ImGui::EndDisabled();
  result.focused = ImGui::IsItemActive();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
  // The font scale belongs to the window and is not on a stack, so it is set back by hand for the
  // items that follow.
  ImGui::SetWindowFontScale(1);
  ImGui::PopFont();
  ImGui::PopID();
  result.changed = value != before;
  if (wasActive || result.focused) {
    takeTyping(st);
  }
  // What the field shows, for tests: the placeholder when empty, never the masked characters.
  if (value.empty()) {
    st.Record(st.texts, style.placeholder, rect);
  } else if (!style.masked) {
    st.Record(st.texts, value, rect);
  }
  if (result.focused) {
    st.textInput = rect;
    // The ring lies 2 units outside the field and its radius grows by the same 2, which keeps the
    // corners parallel.
    StrokeRectPx(ImGui::GetWindowDrawList(), rect.Expanded(st.Px(2)), t.Focus, st.Px(t.Radius + 2),
                 st.Px(2));
  }
  result.element = begun.element;
  return result;
}

}  // namespace corvane::toolkit
