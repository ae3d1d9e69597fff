/*
 * Writes a time point as local text and reads such text back. Writing splits the time into whole
 * seconds, which go through the C library's local time, and a nanosecond remainder that is printed
 * separately. Reading moves one shared position through the text, each helper advancing it past
 * what it took, so the helpers must be called in the order of the form. The offset in the text,
 * not the machine's own zone, fixes the instant.
 */
#include "core/util/timestamp.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <ctime>

namespace corvane::util {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

// Expects less than one second: 120000000 prints as ".120000000" and is trimmed to ".12". The
// trimming stops in time because a nonzero value has a digit other than 0.
std::string fractionText(long nanos) {
  if (nanos == 0) {
    return "";
  }
  std::array<char, 16> buf{};
  std::snprintf(buf.data(), buf.size(), ".%09ld", nanos);
  std::string text(buf.data());
  while (text.back() == '0') {
    text.pop_back();
  }
  return text;
}

std::string offsetText(long gmtoffSeconds) {
  char sign = gmtoffSeconds < 0 ? '-' : '+';
  // The sign is taken off first so that the division and remainder work on a positive number:
  // -12600 seconds are 210 minutes, written "-0330". The remainder by 100 hours keeps the hour
  // part to two digits.
  long minutes = (gmtoffSeconds < 0 ? -gmtoffSeconds : gmtoffSeconds) / 60 % (100 * 60);
  std::array<char, 16> buf{};
  std::snprintf(buf.data(), buf.size(), "%c%02ld%02ld", sign, minutes / 60, minutes % 60);
  return buf.data();
}

// Reads exactly `width` decimal digits at `pos`, advancing it.
bool readDigits(std::string_view text, size_t& pos, size_t width, int& out) {
  if (pos + width > text.size()) {
    return false;
  }
  auto [end, ec] = std::from_chars(text.data() + pos, text.data() + pos + width, out);
  if (ec != std::errc() || end != text.data() + pos + width) {
    return false;
  }
  pos += width;
  return true;
}

bool expect(std::string_view text, size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) {
    return false;
  }
  ++pos;
  return true;
}

// A missing fraction is valid and leaves nanos at 0, with the position unmoved; a point with no
// digit after it is refused.
bool readFraction(std::string_view text, size_t& pos, long& nanos) {
  nanos = 0;
  if (pos >= text.size() || text[pos] != '.') {
    return true;
  }
  ++pos;
  int digits = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    // Digits after the ninth are stepped over but not counted in, so a finer fraction is cut to
    // nanoseconds and the value cannot overflow.
    if (digits < 9) {
      nanos = nanos * 10 + (text[pos] - '0');
    }
    ++digits;
    ++pos;
  }
  // Scales a short fraction up: ".123" has given 123 from three digits, and six more steps make it
  // 123000000.
  for (int d = digits; d < 9; ++d) {
    nanos *= 10;
  }
  return digits > 0;
}

bool readOffset(std::string_view text, size_t& pos, long& offsetSeconds) {
  if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-')) {
    return false;
  }
  int sign = text[pos] == '-' ? -1 : 1;
  ++pos;
  int hours = 0;
  int minutes = 0;
  if (!readDigits(text, pos, 2, hours) || !readDigits(text, pos, 2, minutes)) {
    return false;
  }
  offsetSeconds = sign * (hours * 3600L + minutes * 60L);
  return true;
}

}  // namespace

std::string FormatTimestamp(TimePoint t) {
  // Rounding down keeps the remainder from going negative before 1970: half a second before the
  // epoch is second -1 plus 500000000 ns.
  auto whole = std::chrono::floor<seconds>(t);
  long nanos = static_cast<long>(std::chrono::duration_cast<nanoseconds>(t - whole).count());
  std::time_t secs = std::chrono::system_clock::to_time_t(whole);
  std::tm local{};
  localtime_r(&secs, &local);

  std::array<char, 32> base{};
  std::strftime(base.data(), base.size(), "%Y-%m-%d %H:%M:%S", &local);
  std::string text = base.data();
  text += fractionText(nanos);
  text += ' ';
  text += offsetText(local.tm_gmtoff);
  text += ' ';
  text += local.tm_zone != nullptr ? local.tm_zone : "";
  return text;
}

Result<TimePoint> ParseTimestamp(std::string_view text) {
  // The clock reading is cut off first, so the error message below does not show it either.
  if (auto m = text.find(" m="); m != std::string_view::npos) {
    text = text.substr(0, m);
  }
  size_t pos = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  long nanos = 0;
  long offset = 0;
  // The chain stops at the first part that does not fit. What follows the offset is not looked at,
  // which is why the abbreviation may be missing.
  bool ok = readDigits(text, pos, 4, year) && expect(text, pos, '-') &&
            readDigits(text, pos, 2, month) && expect(text, pos, '-') &&
            readDigits(text, pos, 2, day) && expect(text, pos, ' ') &&
            readDigits(text, pos, 2, hour) && expect(text, pos, ':') &&
            readDigits(text, pos, 2, minute) && expect(text, pos, ':') &&
            readDigits(text, pos, 2, second) && readFraction(text, pos, nanos) &&
            expect(text, pos, ' ') && readOffset(text, pos, offset);
  std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month),
                                   std::chrono::day(day)};
  // The date check refuses days such as 30 February. Second 60 is let through for a leap second,
  // and the sum below carries it into the next minute.
  if (!ok || !date.ok() || hour > 23 || minute > 59 || second > 60) {
    return Fail("cannot parse time stamp \"" + std::string(text) + "\"");
  }
  auto localSeconds = std::chrono::sys_days(date).time_since_epoch() + std::chrono::hours(hour) +
                      std::chrono::minutes(minute) + seconds(second);
  // The offset is taken away to get UTC: 09:30 at +0100 is 08:30.
  return TimePoint(std::chrono::duration_cast<TimePoint::duration>(localSeconds - seconds(offset) +
                                                                   nanoseconds(nanos)));
}

}  // namespace corvane::util
