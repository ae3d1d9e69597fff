/*
 * Works a terminal's scrollbar: one function turns the mouse into scrolling, the other paints the
 * thumb. Both place the thumb with thumbOf, so the part that can be grabbed is the part drawn, and
 * offsetAt reverses that placement for dragging. The drag lives in the view between calls.
 * Handling input before drawing, with the same snapshot, shows a scroll at once, since the
 * snapshot is taken again after one.
 */
#include "toolkit/terminal/scrollbar.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "toolkit/frame_state.h"
#include "toolkit/imgui_convert.h"
#include "toolkit/paint_px.h"

namespace corvane::toolkit {
namespace {

constexpr float kMinThumbUnits = 24;
constexpr std::uint8_t kThumbAlpha = 0x60;
constexpr std::uint8_t kThumbActiveAlpha = 0xB0;

struct Thumb {
  float height = 0;
  float top = 0;
};

// The thumb's size is the screen's share of everything there is to see; its place, how far
// back the view is, the live screen at the bottom.
Thumb thumbOf(const terminal::Snapshot& s, Rect track, float minHeight) {
  const double total = static_cast<double>(s.historySize) + s.rows;
  // 24 rows and 76 history lines on a track of 400 give a thumb of 96. The inner min keeps clamp's
  // lower bound from passing its upper one on a very short track.
  const float height = std::clamp(static_cast<float>(track.Height() * s.rows / total),
                                  std::min(minHeight, track.Height()), track.Height());
  // Needs a non-empty history; both callers return early without one.
  const double back = static_cast<double>(s.scrollOffset) / static_cast<double>(s.historySize);
  const float top = track.min.y + static_cast<float>((1 - back) * (track.Height() - height));
  return {height, top};
}

// The offset that puts the thumb's top at `y`.
int offsetAt(const terminal::Snapshot& s, Rect track, const Thumb& t, float y) {
  const float room = track.Height() - t.height;
  // A thumb that fills the track has no room to move and stands for the live screen, offset 0.
  const double along = room > 0 ? std::clamp((y - track.min.y) / room, 0.0f, 1.0f) : 1.0;
  return static_cast<int>(std::lround((1 - along) * static_cast<double>(s.historySize)));
}

bool contains(Rect r, ImVec2 p) {
  return p.x >= r.min.x && p.x < r.max.x && p.y >= r.min.y && p.y < r.max.y;
}

}  // namespace

Rect TerminalScrollbarStrip(Rect terminal, float width) {
  return {{terminal.max.x - width, terminal.min.y}, terminal.max};
}

ScrollbarInput HandleTerminalScrollbar(Frame& f, terminal::View& view, terminal::Snapshot& s,
                                       Rect strip, bool hovered) {
  terminal::ScrollbarDrag& drag = view.scrollbar;
  // Ending the drag here keeps it from resuming once there is something to scroll again.
  if (s.historySize == 0 || s.alternate) {
    drag.dragging = false;
    return {};
  }
  const ImGuiIO& io = ImGui::GetIO();
  const Thumb thumb = thumbOf(s, strip, f.State().Px(kMinThumbUnits));
  const bool overBar = hovered && contains(strip, io.MousePos);
  const bool pressed = overBar && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  const int before = s.scrollOffset;
  if (pressed) {
    if (io.MousePos.y >= thumb.top && io.MousePos.y < thumb.top + thumb.height) {
      // Remembering where the thumb was grabbed keeps it from jumping to the pointer.
      drag = {true, io.MousePos.y - thumb.top};
    } else {
      // One row less than a screen, so a line of context stays; positive amounts go back in the
      // history.
      const int page = std::max(s.rows - 1, 1);
      view.ScrollBy(io.MousePos.y < thumb.top ? page : -page);
    }
  }
  if (drag.dragging && !pressed) {
    if (ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
      // ScrollBy takes a difference, so the current offset is subtracted.
      const int moved = offsetAt(s, strip, thumb, io.MousePos.y - drag.grab) - before;
      if (moved != 0) {
        view.ScrollBy(moved);
      }
    } else {
      drag.dragging = false;
    }
  }
  if (view.ScrollOffset() != before) {
    s = view.Take(nullptr);
  }
  // A drag still counts after the pointer leaves the strip.
  return {overBar || drag.dragging, pressed};
}

void DrawTerminalScrollbar(Frame& f, const terminal::View& view, const terminal::Snapshot& s,
                           Rect strip, bool hovered) {
  const bool dragging = view.scrollbar.dragging;
  // At the live screen the bar is hidden unless hovered or dragged.
  if (s.historySize == 0 || s.alternate || (s.scrollOffset == 0 && !hovered && !dragging)) {
    return;
  }
  const Thumb thumb = thumbOf(s, strip, f.State().Px(kMinThumbUnits));
  const bool active = dragging || (hovered && contains(strip, ImGui::GetIO().MousePos));
  const Color ink = view.Settings().theme.foreground;
  // A strip 10 wide gives a thumb 8 wide, and a last argument of 4, half of that.
  FillRectPx(ImGui::GetWindowDrawList(),
             {{strip.min.x + 1, thumb.top}, {strip.max.x - 1, thumb.top + thumb.height}},
             {ink.r, ink.g, ink.b, active ? kThumbActiveAlpha : kThumbAlpha},
             strip.Width() / 2 - 1);
}

}  // namespace corvane::toolkit
