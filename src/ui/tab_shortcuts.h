#pragma once

#include <string_view>

namespace corvane::ui {

// The window's tab chords, as menus name them.
inline constexpr std::string_view kNewTerminalChord = "Ctrl+Shift+T";
inline constexpr std::string_view kCloseTabChord = "Ctrl+Shift+W";
inline constexpr std::string_view kMoveTabLeftChord = "Ctrl+Shift+PgUp";
inline constexpr std::string_view kMoveTabRightChord = "Ctrl+Shift+PgDn";

}  // namespace corvane::ui
