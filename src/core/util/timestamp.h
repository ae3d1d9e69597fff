#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "core/util/error.h"

namespace corvane::util {

using TimePoint = std::chrono::system_clock::time_point;

// "2026-12-16 09:30:00.123 +0100 CET": local time, fraction without trailing zeros (and no
// point when none remain), the zone offset and the zone abbreviation. Texts of this form order
// chronologically within one zone, which is what sorting by creation time relies on.
std::string FormatTimestamp(TimePoint t);

// Reads the form above; the abbreviation may be missing, and a trailing " m=..." clock reading
// that older writers appended is ignored.
Result<TimePoint> ParseTimestamp(std::string_view text);

}  // namespace corvane::util
