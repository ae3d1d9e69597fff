#include "session/memory_pipe.h"

#include <algorithm>
#include <cstring>

namespace corvane::session {

bool MemoryPipe::Write(std::string_view bytes) {
  std::unique_lock lock(mu);
  while (!bytes.empty()) {
    changed.wait(lock, [&] { return readClosed || writeClosed || buffered.size() < capacity; });
    if (readClosed || writeClosed) {
      return false;
    }
    const size_t n = std::min(bytes.size(), capacity - buffered.size());
    buffered.append(bytes.substr(0, n));
    bytes.remove_prefix(n);
    changed.notify_all();
  }
  return true;
}

std::expected<size_t, std::string> MemoryPipe::Read(char* buffer, size_t size) {
  std::unique_lock lock(mu);
  changed.wait(lock, [&] { return readClosed || writeClosed || !buffered.empty(); });
  if (readClosed || buffered.empty()) {
    if (!readClosed && !writeError.empty()) {
      return std::unexpected(writeError);
    }
    return 0;
  }
  const size_t n = std::min(size, buffered.size());
  std::memcpy(buffer, buffered.data(), n);
  buffered.erase(0, n);
  changed.notify_all();
  return n;
}

void MemoryPipe::CloseWrite(std::string error) {
  std::lock_guard lock(mu);
  if (!writeClosed) {
    writeClosed = true;
    writeError = std::move(error);
  }
  changed.notify_all();
}

void MemoryPipe::CloseRead() {
  std::lock_guard lock(mu);
  readClosed = true;
  buffered.clear();
  changed.notify_all();
}

}  // namespace corvane::session
