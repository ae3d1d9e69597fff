#pragma once

#include <string>
#include <string_view>

namespace corvane::toolkit::terminal {

// A character with combining marks fills one cell like any other: the cell holds a code that
// stands for the whole sequence. Codes are shared by every terminal and live as long as the
// program; past a bound, new sequences keep their base character only.
inline constexpr char32_t kClusterBase = 0x40000000;

inline bool IsCluster(char32_t c) {
  return c >= kClusterBase && c < 0xFFFFFFFF;
}

// The code for a base character followed by its marks; a lone character stands for itself.
char32_t InternCluster(std::u32string_view chars);
// The characters a cell's code stands for.
std::u32string ClusterChars(char32_t c);
// The base character of a cell's code.
char32_t BaseChar(char32_t c);

}  // namespace corvane::toolkit::terminal
