#pragma once

// The view's pieces, each in a source of its own. Editor sources only.

#include "toolkit/editor/palette.h"
#include "toolkit/editor/state.h"
#include "toolkit/frame.h"

namespace corvane::toolkit::editor {

// Acts on this frame's keys for the view: the state's key hook first, then the bar's keys or
// the text's.
void HandleKeys(Frame& f, State& s);
// Opens a bar, filling the find field with a one-line selection.
void OpenBar(State& s, Bar bar);
void CloseBar(State& s);

// The find, replace or go-to-line bar at the top of the view.
void FindBar(Frame& f, State& s, const Palette& palette, bool keyboard);
// The lines with their numbers, the cursor and the selection; mouse and wheel.
void TextArea(Frame& f, State& s, const Palette& palette, bool keyboard);

}  // namespace corvane::toolkit::editor
