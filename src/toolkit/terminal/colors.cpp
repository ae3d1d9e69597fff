/*
 * Turns a cell's packed colour into one to draw. The top byte picks the kind: 1 for a palette
 * index in the low byte, 2 for RGB in the low three bytes, anything else for the caller's
 * fallback.
 */
#include "toolkit/terminal/colors.h"

namespace corvane::toolkit::terminal {
namespace {

constexpr std::uint8_t kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

Color paletteColor(const ColorTheme& theme, std::uint8_t index) {
  if (index < 16) {
    return theme.ansi[index];
  }
  if (index < 232) {
    // Index 208 gives i = 192, so red is level 5, green level 32 % 6 = 2 and blue level 0: 255,
    // 135, 0.
    int i = index - 16;
    std::uint32_t rgb =
        (kCubeLevels[i / 36] << 16) | (kCubeLevels[(i / 6) % 6] << 8) | kCubeLevels[i % 6];
    return Color::Hex(rgb);
  }
  // Runs from 8 at index 232 to 8 + 23 * 10 = 238 at index 255.
  std::uint32_t grey = 8 + (index - 232) * 10;
  return Color::Hex((grey << 16) | (grey << 8) | grey);
}

}  // namespace

ColorTheme ColorTheme::Dark() {
  return {
      .foreground = Color::Hex(0xE4E4E7),
      .background = Color::Hex(0x18181B),
      .cursor = Color::Hex(0xE4E4E7),
      .selection = Color::Hex(0x3B82F6, 0x66),
      .match = Color::Hex(0xF59E0B, 0x59),
      .currentMatch = Color::Hex(0xF97316, 0xB3),
      .ansi = {Color::Hex(0x27272A), Color::Hex(0xEF4444), Color::Hex(0x22C55E),
               Color::Hex(0xEAB308), Color::Hex(0x3B82F6), Color::Hex(0xA855F7),
               Color::Hex(0x06B6D4), Color::Hex(0xD4D4D8), Color::Hex(0x71717A),
               Color::Hex(0xF87171), Color::Hex(0x4ADE80), Color::Hex(0xFACC15),
               Color::Hex(0x60A5FA), Color::Hex(0xC084FC), Color::Hex(0x22D3EE),
               Color::Hex(0xFAFAFA)},
  };
}

Color ColorTheme::Resolve(CellColor c, Color fallback) const {
  switch (c >> 24) {
    case 1:
      return paletteColor(*this, static_cast<std::uint8_t>(c & 0xFF));
    case 2:
      return Color::Hex(c & 0xFFFFFF);
    default:
      return fallback;
  }
}

}  // namespace corvane::toolkit::terminal
