#pragma once

#include "toolkit/color.h"
#include "toolkit/frame.h"

namespace corvane::ui {

// A filled round dot: a session's colour, a connection state.
void Dot(toolkit::Frame& f, float size, toolkit::Color colour);

}  // namespace corvane::ui
