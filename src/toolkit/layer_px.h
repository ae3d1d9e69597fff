#pragma once

// Content of a Dear ImGui window of its own (dialog, menu, drag preview), laid out by the
// toolkit and sized by that content.

#include "toolkit/frame_state.h"

namespace corvane::toolkit {

// The size in pixels the layer took when it was last built, for sizing its window before Begin.
Vec2 LayerSize(FrameState& st, ElementId id);
// Builds `body` as a column filling the current Dear ImGui window.
Element LayerContent(Frame& f, ElementId id, const Style& style, Body body);

}  // namespace corvane::toolkit
