#pragma once

#include "toolkit/frame.h"
#include "toolkit/geometry.h"
#include "toolkit/terminal/view.h"

namespace corvane::toolkit {

// Opens the terminal's search bar with its field taking the keyboard.
void OpenTerminalSearch(terminal::View& view);
// Finds the matches again when the query or the case setting changed, and (a few times a second
// at most) when the terminal's text did.
void UpdateTerminalSearch(Frame& f, terminal::View& view);
// Moves to the next older match (towards the start of the history) or the next newer one,
// wrapping around, and scrolls it into view.
void StepTerminalSearch(Frame& f, terminal::View& view, bool older);
// The bar over the top right of the terminal: the field, match case, older and newer, the
// count, close. Enter goes to the next older match, Shift+Enter to the newer one, Esc closes.
void TerminalSearchBar(Frame& f, terminal::View& view, Rect terminal);

}  // namespace corvane::toolkit
