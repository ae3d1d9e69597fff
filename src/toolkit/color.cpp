/*
 * Reads hash-prefixed hex text into a Color, with full alpha when only six digits are given.
 */
#include "toolkit/color.h"

#include <charconv>

namespace corvane::toolkit {

std::optional<Color> Color::Parse(std::string_view text) {
  if (text.size() != 7 && text.size() != 9) {
    return std::nullopt;
  }
  if (text.front() != '#') {
    return std::nullopt;
  }
  std::uint8_t bytes[4] = {0, 0, 0, 0xFF};
  for (size_t i = 0; i * 2 + 1 < text.size(); ++i) {
    const char* first = text.data() + 1 + i * 2;
    auto [end, ec] = std::from_chars(first, first + 2, bytes[i], 16);
    // from_chars stops at the first non-hex character, so "#1G0000" ends one short and is refused.
    if (ec != std::errc() || end != first + 2) {
      return std::nullopt;
    }
  }
  return Color{bytes[0], bytes[1], bytes[2], bytes[3]};
}

}  // namespace corvane::toolkit
