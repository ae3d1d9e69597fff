#pragma once

#include <string_view>

#include "toolkit/color.h"
#include "toolkit/frame.h"
#include "toolkit/layout.h"
#include "toolkit/text.h"

namespace corvane::ui {

// A filled round dot: a session's colour, a connection state.
void Dot(toolkit::Frame& f, float size, toolkit::Color colour);

// One line of text in a box of its own that gives way to its neighbours (the text then ends in
// "…"), with its full text as a tooltip. The box may set its width or its share of spare room.
void textWithTooltip(toolkit::Frame& f, std::string_view text, const toolkit::TextStyle& style,
                     toolkit::Style box = {});

}  // namespace corvane::ui
