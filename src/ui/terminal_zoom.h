#pragma once

#include <string_view>

namespace corvane::ui {

// The text size of every terminal, one for all as a terminal profile has it, in points.
inline constexpr int kTerminalFontSizeDefault = 13;
inline constexpr int kTerminalFontSizeMin = 6;
inline constexpr int kTerminalFontSizeMax = 48;
inline constexpr std::string_view kTerminalFontSizeSetting = "terminal_font_size";

// The stored text as a size within the bounds; the default for anything else.
int ParseTerminalFontSize(std::string_view text);

}  // namespace corvane::ui
