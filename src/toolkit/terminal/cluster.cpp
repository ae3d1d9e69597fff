/*
 * Gives sequences of several characters a single code and turns codes back into characters,
 * through one table for the whole process. A code is kClusterBase plus the sequence's index in
 * `chars`, and `codes` finds it again. Both grow together under the exclusive lock, and entries
 * are not removed, so codes stay valid.
 */
#include "toolkit/terminal/cluster.h"

#include <deque>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace corvane::toolkit::terminal {
namespace {

constexpr size_t kMostClusters = 1 << 16;

struct Table {
  std::shared_mutex mu;
  std::deque<std::u32string> chars;
  std::unordered_map<std::u32string, char32_t> codes;
};

Table& table() {
  static Table* t = new Table;  // outlives every terminal, also those closed at exit
  return *t;
}

}  // namespace

char32_t InternCluster(std::u32string_view chars) {
  if (chars.size() <= 1) {
    return chars.empty() ? 0 : chars[0];
  }
  Table& t = table();
  std::u32string key(chars);
  {
    std::shared_lock lock(t.mu);
    if (auto it = t.codes.find(key); it != t.codes.end()) {
      return it->second;
    }
  }
  std::unique_lock lock(t.mu);
  // Another thread may have added the key between the two locks; without this second look it would
  // get two codes.
  if (auto it = t.codes.find(key); it != t.codes.end()) {
    return it->second;
  }
  if (t.chars.size() >= kMostClusters) {
    return chars[0];
  }
  const auto code = static_cast<char32_t>(kClusterBase + t.chars.size());
  t.chars.push_back(key);
  t.codes.emplace(std::move(key), code);
  return code;
}

std::u32string ClusterChars(char32_t c) {
  if (!IsCluster(c)) {
    return std::u32string(1, c);
  }
  Table& t = table();
  std::shared_lock lock(t.mu);
  size_t index = c - kClusterBase;
  return index < t.chars.size() ? t.chars[index] : std::u32string();
}

char32_t BaseChar(char32_t c) {
  if (!IsCluster(c)) {
    return c;
  }
  std::u32string chars = ClusterChars(c);
  return chars.empty() ? 0 : chars[0];
}

}  // namespace corvane::toolkit::terminal
