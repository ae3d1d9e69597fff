#pragma once

// Drawing in pixels on a Dear ImGui draw list; the layout and widgets draw with these.

#include <imgui.h>

#include "toolkit/layout.h"

namespace corvane::toolkit {

void FillRectPx(ImDrawList* dl, Rect r, Color c, float radius);
void StrokeRectPx(ImDrawList* dl, Rect r, Color c, float radius, float width);
// A soft shadow: the blur is built from a few widening, fading copies of the shape.
void DropShadowPx(ImDrawList* dl, Rect r, float radius, const Shadow& shadow, float scale);

}  // namespace corvane::toolkit
