#pragma once

#include <string_view>

// Log lines go to standard error with a local date and time in front. Never pass a secret.
namespace corvane::util::log {

void Line(std::string_view text);

// "warning: <text>"
void Warning(std::string_view text);

}  // namespace corvane::util::log
