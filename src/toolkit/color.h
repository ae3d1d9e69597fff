#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane::toolkit {

// An 8-bit RGBA colour with straight (not premultiplied) alpha.
struct Color {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;

  // 0xRRGGBB with the given alpha.
  static constexpr Color Hex(std::uint32_t rgb, std::uint8_t alpha = 0xFF) {
    return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
            static_cast<std::uint8_t>(rgb), alpha};
  }

  // "#RRGGBB" or "#RRGGBBAA"; nothing for any other text.
  static std::optional<Color> Parse(std::string_view text);

  constexpr Color WithAlpha(std::uint8_t alpha) const { return {r, g, b, alpha}; }
  constexpr bool IsTransparent() const { return a == 0; }

  // Packed as Dear ImGui stores colours (R in the lowest byte).
  constexpr std::uint32_t Packed() const {
    return std::uint32_t{r} | std::uint32_t{g} << 8 | std::uint32_t{b} << 16 |
           std::uint32_t{a} << 24;
  }

  friend constexpr bool operator==(Color, Color) = default;
};

inline constexpr Color kTransparent{};

}  // namespace corvane::toolkit
