#pragma once

// Conversions between the toolkit's value types and Dear ImGui's. Toolkit sources only.

#include <imgui.h>

#include "toolkit/color.h"
#include "toolkit/geometry.h"

namespace corvane::toolkit {

inline ImVec2 ToIm(Vec2 v) {
  return {v.x, v.y};
}
inline Vec2 FromIm(ImVec2 v) {
  return {v.x, v.y};
}
inline ImU32 ToU32(Color c) {
  return c.Packed();
}
inline ImVec4 ToVec4(Color c) {
  return {static_cast<float>(c.r) / 255.0f, static_cast<float>(c.g) / 255.0f,
          static_cast<float>(c.b) / 255.0f, static_cast<float>(c.a) / 255.0f};
}

}  // namespace corvane::toolkit
