/*
 * Picks the directory, and the host where one is named, out of an OSC string. DirFromOsc chooses a
 * parser by the number before the first semicolon; the parser cuts out the raw value, undoes
 * whatever escaping its form has, and hands the result to checked, the one source of a non-empty
 * answer. Decoding comes before that check, so a control character written as an escape is refused
 * like a plain one. Nothing is kept between calls.
 */
#include "toolkit/terminal/reported_dir.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace corvane::toolkit::terminal {
namespace {

constexpr size_t kLongestPath = 4096;

int hexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// Two hex digits at `at`, or -1.
int hexByte(std::string_view text, size_t at) {
  if (at + 2 > text.size()) {
    return -1;
  }
  const int high = hexValue(text[at]);
  const int low = hexValue(text[at + 1]);
  // "2F" gives 2 * 16 + 15 = 47, a slash.
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// "%2F" and the like; a stray "%" stays as it is.
std::string percentDecoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const int byte = text[i] == '%' ? hexByte(text, i + 1) : -1;
    if (byte >= 0) {
      out.push_back(static_cast<char>(byte));
      // Skips the two digits; the loop's own step passes the "%".
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// "\\" for a backslash and "\xNN" for any byte, as shell integrations escape their values.
std::string backslashDecoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Both backslashes are consumed at once, so the second cannot start an escape: `\\x41` becomes
    // `\x41`, not a backslash and "A".
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      out.push_back('\\');
      ++i;
    } else if (const int byte = text.substr(i).starts_with("\\x") ? hexByte(text, i + 2) : -1;
               byte >= 0) {
      out.push_back(static_cast<char>(byte));
      i += 3;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::vector<std::string_view> fields(std::string_view text) {
  std::vector<std::string_view> out;
  for (size_t start = 0;;) {
    const size_t end = text.find(';', start);
    // Without a further semicolon, `end - start` is still larger than what remains, so substr
    // takes the rest. Empty fields are kept.
    out.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) {
      return out;
    }
    start = end + 1;
  }
}

std::optional<ReportedDir> checked(std::string host, std::string path) {
  // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and count as
  // control characters.
  const bool control = std::ranges::any_of(
      path, [](char c) { return static_cast<std::uint8_t>(c) < 0x20 || c == 0x7f; });
  if (!path.starts_with('/') || path.size() > kLongestPath || control) {
    return std::nullopt;
  }
  return ReportedDir{std::move(host), std::move(path)};
}

std::optional<ReportedDir> fromFileUrl(std::string_view url) {
  constexpr std::string_view kScheme = "file://";
  if (!url.starts_with(kScheme)) {
    return std::nullopt;
  }
  url.remove_prefix(kScheme.size());
  const size_t slash = url.find('/');
  if (slash == std::string_view::npos) {
    return std::nullopt;
  }
  return checked(percentDecoded(url.substr(0, slash)), percentDecoded(url.substr(slash)));
}

// Fields may come in any order, unknown ones are skipped, and the last of a repeated one wins.
std::optional<ReportedDir> fromContext(std::string_view body) {
  std::string host;
  std::optional<std::string> path;
  for (std::string_view field : fields(body)) {
    if (field.starts_with("hostname=")) {
      host = backslashDecoded(field.substr(9));
    } else if (field.starts_with("cwd=")) {
      path = backslashDecoded(field.substr(4));
    }
  }
  return path ? checked(std::move(host), std::move(*path)) : std::nullopt;
}

}  // namespace

std::optional<ReportedDir> DirFromOsc(std::string_view text) {
  const size_t semicolon = text.find(';');
  if (semicolon == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view command = text.substr(0, semicolon);
  const std::string_view body = text.substr(semicolon + 1);
  if (command == "7") {
    return fromFileUrl(body);
  }
  if (command == "633" && body.starts_with("P;Cwd=")) {
    return checked({}, backslashDecoded(body.substr(6)));
  }
  if (command == "1337" && body.starts_with("CurrentDir=")) {
    // This form is taken literally, with no decoding.
    return checked({}, std::string(body.substr(11)));
  }
  if (command == "3008") {
    return fromContext(body);
  }
  return std::nullopt;
}

}  // namespace corvane::toolkit::terminal
