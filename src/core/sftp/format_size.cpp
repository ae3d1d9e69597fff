/*
 * Renders a byte count as short text for a listing, in steps of 1024.
 */
#include "core/sftp/format_size.h"

#include <array>
#include <cstdio>

namespace corvane::sftp {

std::string FormatSize(std::int64_t size, bool isDir) {
  if (isDir) {
    return "--";
  }
  if (size < 1024) {
    return std::to_string(size) + " B";
  }
  static constexpr std::array<char, 6> units = {'K', 'M', 'G', 'T', 'P', 'E'};
  std::int64_t divisor = 1024;
  size_t unit = 0;
  // For 1572864 the quotient 1536 passes once, so the divisor becomes 1048576 and the text "1.5
  // MB". The largest 64-bit size stops at 'E', the last unit.
  for (std::int64_t quotient = size / 1024; quotient >= 1024; quotient /= 1024) {
    divisor *= 1024;
    ++unit;
  }
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%.1f %cB",
                static_cast<double>(size) / static_cast<double>(divisor), units[unit]);
  return text.data();
}

}  // namespace corvane::sftp
