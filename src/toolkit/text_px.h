#pragma once

#include <string_view>

#include "toolkit/frame_state.h"
#include "toolkit/text.h"

namespace corvane::toolkit {

// The baked font for a text style under the frame's theme and scale; notes the characters of
// `text` that still need baking.
GlyphAtlas::Baked FontFor(FrameState& st, const TextStyle& style, std::string_view text);
Vec2 MeasureTextPx(const GlyphAtlas::Baked& font, std::string_view text);

}  // namespace corvane::toolkit
