#pragma once

#include "toolkit/frame.h"
#include "toolkit/layout.h"

namespace corvane::toolkit {

// A dialog centred over the window, shown while `open` is set. It blocks the window behind it;
// Escape or a click outside it dismisses it by clearing `open`. The style is the dialog's box
// (background, border, radius, shadow, padding). True while it is shown.
bool Modal(Frame& f, bool& open, const Style& style, Body body);

}  // namespace corvane::toolkit
