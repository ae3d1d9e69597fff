#pragma once

#include <string_view>

#include "toolkit/frame.h"
#include "toolkit/layout.h"

namespace corvane::toolkit {

// Shows the text by the pointer once it has rested on the element for the theme's tooltip delay.
void Tooltip(Frame& f, const Element& element, std::string_view text);

}  // namespace corvane::toolkit
