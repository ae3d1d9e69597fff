#pragma once

#include "toolkit/frame.h"
#include "toolkit/geometry.h"
#include "toolkit/terminal/view.h"

namespace corvane::toolkit {

// The thin bar at a terminal's right edge, in the room beside the grid so the last column stays
// readable: it shows where the view is in the history while scrolled back or while the pointer
// is over the terminal. Dragging the thumb scrolls, a press on the track pages.

// The bar's room in a terminal's rectangle: its right padding.
Rect TerminalScrollbarStrip(Rect terminal, float width);

struct ScrollbarInput {
  bool pointer = false;  // over the bar or dragging it: the pointer is not the grid's
  bool pressed = false;  // pressed on the bar in this frame
};

// Presses and drags on the bar, before the grid sees the mouse; `s` follows what they scrolled.
// `hovered`: the pointer is over the terminal.
ScrollbarInput HandleTerminalScrollbar(Frame& f, terminal::View& view, terminal::Snapshot& s,
                                       Rect strip, bool hovered);
void DrawTerminalScrollbar(Frame& f, const terminal::View& view, const terminal::Snapshot& s,
                           Rect strip, bool hovered);

}  // namespace corvane::toolkit
