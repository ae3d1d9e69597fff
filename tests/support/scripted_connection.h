/*
 * An in-memory terminal connection for tests. Read blocks until the constructor or Show has queued
 * bytes, or until Close; Write appends to a separate record that Written copies out. One mutex
 * guards both strings and the closed flag, so the test and the terminal may use it from different
 * threads.
 */
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <expected>
#include <mutex>
#include <string>
#include <string_view>

#include "toolkit/terminal/connection.h"

namespace corvane::testing {

// Shows the bytes it was given and keeps every byte the terminal writes.
class ScriptedConnection : public toolkit::terminal::Connection {
 public:
  explicit ScriptedConnection(std::string shown) : shown(std::move(shown)) {}
  std::expected<size_t, std::string> Read(char* buffer, size_t capacity) override {
    std::unique_lock lock(mu);
    changed.wait(lock, [&] { return closed || !shown.empty(); });
    // Closing wins over queued bytes: a reader gets 0 even when some are left.
    if (closed) {
      return 0;
    }
    size_t n = std::min(capacity, shown.size());
    std::memcpy(buffer, shown.data(), n);
    // What did not fit stays queued for the next Read.
    shown.erase(0, n);
    return n;
  }
  std::expected<void, std::string> Write(std::string_view bytes) override {
    std::lock_guard lock(mu);
    written.append(bytes);
    return {};
  }
  void Resize(int, int) override {}
  void Close() override {
    std::lock_guard lock(mu);
    closed = true;
    changed.notify_all();
  }
  void Show(std::string bytes) {
    std::lock_guard lock(mu);
    shown += bytes;
    changed.notify_all();
  }
  std::string Written() {
    std::lock_guard lock(mu);
    return written;
  }

 private:
  std::mutex mu;
  std::condition_variable changed;
  std::string shown;
  bool closed = false;
  std::string written;
};

}  // namespace corvane::testing
