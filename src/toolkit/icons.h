#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/color.h"
#include "toolkit/frame.h"
#include "toolkit/layout.h"

namespace corvane::toolkit {

// An outline icon on a 24 by 24 grid: strokes only, no fill, drawn 2 units wide with round
// caps and joins in one colour at any size.
struct Icon {
  struct Stroke {
    std::vector<Vec2> points{};  // grid units
    bool closed = false;
  };
  std::vector<Stroke> strokes{};
};

// Reads SVG path data (M L H V C S Q A Z, absolute and relative) into strokes; curves and arcs
// are flattened here, once, so drawing an icon costs a few line segments.
std::expected<Icon, std::string> ParseIcon(std::string_view pathData);

// The icon scaled into a box of the given size, in the colour.
Element IconView(Frame& f, const Icon& icon, Vec2 size, Color color);

}  // namespace corvane::toolkit
