#pragma once

#include <string>

#include "toolkit/color.h"

namespace corvane::toolkit {

// The look every element reads while it is built. A view hands its theme to the frame at the
// start of each frame; changing it takes effect on the next frame.
struct Theme {
  bool Dark = false;
  float Radius = 6;
  float Spacing = 4;
  float FontSize = 13;
  std::string FontFamily{};  // a comma-separated list; empty means "sans-serif"

  Color Background = Color::Hex(0xFFFFFF);
  Color Surface = Color::Hex(0xFFFFFF);
  Color SurfaceHover = Color::Hex(0xF4F4F5);
  Color SurfacePressed = Color::Hex(0xE4E4E7);
  Color Border = Color::Hex(0xE4E4E7);
  Color Text = Color::Hex(0x18181B);
  Color TextMuted = Color::Hex(0x71717A);
  Color Accent = Color::Hex(0x2563EB);
  Color AccentHover = Color::Hex(0x1D4ED8);
  Color AccentPressed = Color::Hex(0x1E40AF);
  Color AccentText = Color::Hex(0xFFFFFF);
  Color Selection = Color::Hex(0x2563EB, 0x33);
  Color Focus = Color::Hex(0x2563EB, 0x8C);
  Color Success = Color::Hex(0x16A34A);
  Color Danger = Color::Hex(0xDC2626);
  Color Warning = Color::Hex(0xD97706);

  float ScrollbarWidth = 8;
  Color Scrollbar = Color::Hex(0x000000, 0x33);
  Color ScrollbarHover = Color::Hex(0x000000, 0x55);
  double TooltipDelay = 0.5;  // seconds of hovering before a tooltip shows
  Color TooltipBackground = Color::Hex(0x18181B);
  Color TooltipText = Color::Hex(0xFAFAFA);
  Color Backdrop = Color::Hex(0x09090B, 0x59);  // dims the window behind a modal dialog
};

// The toolkit's light theme: what a view starts from before it sets its own fields.
inline Theme LightTheme() {
  return Theme{};
}

}  // namespace corvane::toolkit
