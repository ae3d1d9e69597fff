#pragma once

#include <string_view>

namespace corvane::app {

// The program's version, as the status bar and the about box show it.
inline constexpr std::string_view kVersion = "0.4.6";

}  // namespace corvane::app
