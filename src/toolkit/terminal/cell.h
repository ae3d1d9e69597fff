#pragma once

#include <cstdint>

namespace corvane::toolkit::terminal {

// A colour as the program asked for it: 0xTTRRGGBB with tag 0 the default, 1 a palette index
// in the low byte, 2 an RGB value. The view's theme turns it into a colour on screen.
using CellColor = std::uint32_t;
inline constexpr CellColor kDefaultColor = 0;
inline constexpr CellColor IndexedColor(std::uint8_t index) {
  return 0x01000000u | index;
}
inline constexpr CellColor RgbColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return 0x02000000u | (r << 16) | (g << 8) | b;
}

namespace attr {
inline constexpr std::uint8_t Bold = 1;
inline constexpr std::uint8_t Italic = 2;
inline constexpr std::uint8_t Underline = 4;
inline constexpr std::uint8_t Inverse = 8;
inline constexpr std::uint8_t Strike = 16;
inline constexpr std::uint8_t Dim = 32;
inline constexpr std::uint8_t Overline = 64;
}  // namespace attr

// How an underlined cell is underlined; single while the Underline attribute is off.
enum class UnderlineStyle : std::uint8_t { Single, Double, Curly, Dotted, Dashed };

struct Pen {
  CellColor fg = kDefaultColor;
  CellColor bg = kDefaultColor;
  CellColor underlineColor = kDefaultColor;  // default: the text's colour
  std::uint8_t attrs = 0;
  UnderlineStyle underline = UnderlineStyle::Single;
  std::uint16_t link = 0;  // a hyperlink the program marked, by the engine's number; 0: none
  bool operator==(const Pen&) const = default;
};

// The right half of a wide character.
inline constexpr char32_t kWideTail = 0xFFFFFFFF;

struct Cell {
  char32_t ch = 0;  // 0: blank
  Pen pen;
  std::uint8_t width = 1;

  // An erased cell: no character, the eraser's background.
  static Cell Blank(Pen eraser) {
    Cell c;
    c.pen.bg = eraser.bg;
    return c;
  }
};

}  // namespace corvane::toolkit::terminal
