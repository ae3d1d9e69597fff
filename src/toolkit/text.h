#pragma once

#include <string_view>

#include "toolkit/color.h"
#include "toolkit/frame.h"
#include "toolkit/layout.h"

namespace corvane::toolkit {

struct TextStyle {
  float size = 0;  // em size in toolkit units; 0: the theme's FontSize
  bool bold = false;
  bool italic = false;
  Color color{};              // transparent: the theme's Text
  std::string_view family{};  // empty: the theme's FontFamily
  float grow = 0;             // as Style::grow
  bool shrink = false;        // may get narrower than the text, which then ends in "…"
  std::string_view key{};
  // Breaks the text into lines no wider than the container's room, nor than wrapWidth when set.
  bool wrap = false;
  float wrapWidth = kAuto;
  bool centerLines = false;  // wrapped lines are centred on each other
};

// One line of text (line feeds start new lines), or a block of wrapped lines.
Element Text(Frame& f, std::string_view text, const TextStyle& style = {});
// The size a text takes, in toolkit units.
Vec2 MeasureText(Frame& f, std::string_view text, const TextStyle& style = {});

}  // namespace corvane::toolkit
