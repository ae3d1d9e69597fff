#pragma once

#include "toolkit/frame.h"
#include "toolkit/terminal/view.h"

namespace corvane::toolkit {

// A finished selection becomes the primary selection, as in every X11 program, and the
// clipboard's text too when `toClipboard` is set; nothing while the selection is still being
// made or when there is none.
void OfferFinishedSelection(Frame& f, const terminal::View& view, bool toClipboard);

// Acts on a right click that no program took; true when it should open the caller's menu. When
// the right button pastes, a plain click pastes the clipboard and Shift+click still opens the
// menu.
bool RightClickOpensMenu(terminal::View& view, bool rightClicked, bool rightButtonPastes);

}  // namespace corvane::toolkit
