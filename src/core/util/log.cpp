/*
 * Writes timestamped lines to stderr. Each line is put together before writeMu is taken, so the
 * lock covers just the write and the flush, and lines from several threads don't mix.
 */
#include "core/util/log.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace corvane::util::log {
namespace {

std::mutex writeMu;

std::string prefix() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::array<char, 32> buf{};
  size_t n = std::strftime(buf.data(), buf.size(), "%Y/%m/%d %H:%M:%S ", &local);
  return std::string(buf.data(), n);
}

}  // namespace

void Line(std::string_view text) {
  std::string line = prefix();
  line.append(text);
  // Text that already ends in a newline gets no second one.
  if (line.empty() || line.back() != '\n') {
    line.push_back('\n');
  }
  std::lock_guard lock(writeMu);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void Warning(std::string_view text) {
  Line(std::string("warning: ").append(text));
}

}  // namespace corvane::util::log
