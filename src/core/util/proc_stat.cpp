/*
 * Turns text from /proc into numbers and a name, without opening anything itself. Both parsers cut
 * their text into blank-separated views and convert a view only as a whole, but they differ in
 * strictness: one bad field makes a stat line yield nothing, while a bad entry in a pid list is
 * passed over. The views point into the caller's text, so they are used up before a parser
 * returns.
 */
#include "core/util/proc_stat.h"

#include <charconv>

namespace corvane::util {
namespace {

// The whole word must convert: "12a" and "" give nothing. A leading minus is accepted, which a
// tpgid of -1 needs.
std::optional<long> number(std::string_view word) {
  long value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size()) {
    return std::nullopt;
  }
  return value;
}

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start < text.size()) {
    const size_t begin = text.find_first_not_of(" \n\t", start);
    if (begin == std::string_view::npos) {
      break;
    }
    const size_t end = text.find_first_of(" \n\t", begin);
    // At the last word end may be npos; substr then cuts the huge count to what is left.
    out.push_back(text.substr(begin, end - begin));
    start = end == std::string_view::npos ? text.size() : end;
  }
  return out;
}

}  // namespace

std::optional<ProcStat> ParseProcStat(std::string_view line) {
  // In "7 (a) b) S 1 7 7 0 -1" open is 1 and close is 7, so the name is the four bytes "a) b" and
  // the fields start at "S".
  const size_t open = line.find(" (");
  const size_t close = line.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open + 2) {
    return std::nullopt;
  }
  // After the name: state ppid pgrp session tty_nr tpgid.
  const std::vector<std::string_view> rest = words(line.substr(close + 1));
  const std::optional<long> pid = number(line.substr(0, open));
  if (!pid || rest.size() < 6) {
    return std::nullopt;
  }
  const auto ppid = number(rest[1]);
  const auto pgrp = number(rest[2]);
  const auto tty = number(rest[4]);
  const auto tpgid = number(rest[5]);
  if (!ppid || !pgrp || !tty || !tpgid) {
    return std::nullopt;
  }
  return ProcStat{.pid = *pid,
                  .comm = std::string(line.substr(open + 2, close - open - 2)),
                  .ppid = *ppid,
                  .pgrp = *pgrp,
                  .ttyNr = *tty,
                  .tpgid = *tpgid};
}

std::vector<long> ParsePidList(std::string_view text) {
  std::vector<long> pids;
  for (std::string_view word : words(text)) {
    if (const auto pid = number(word); pid && *pid > 0) {
      pids.push_back(*pid);
    }
  }
  return pids;
}

}  // namespace corvane::util
