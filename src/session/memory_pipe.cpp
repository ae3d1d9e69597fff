/*
 * Moves bytes between threads through a bounded buffer under one mutex. Both sides wait on the
 * same condition variable, so each change wakes all waiters and each rechecks its own condition.
 */
#include "session/memory_pipe.h"

#include <algorithm>

namespace corvane::session {

bool MemoryPipe::Write(std::string_view bytes) {
  std::unique_lock lock(mu);
  while (!bytes.empty()) {
    changed.wait(lock, [&] { return readClosed || writeClosed || buffered.Size() < capacity; });
    if (readClosed || writeClosed) {
      return false;
    }
    // With a capacity of 65536, a write of 102400 bytes puts in at most 65536 and waits for room
    // for the rest.
    const size_t n = std::min(bytes.size(), capacity - buffered.Size());
    buffered.Append(bytes.substr(0, n));
    bytes.remove_prefix(n);
    changed.notify_all();
  }
  return true;
}

std::expected<size_t, std::string> MemoryPipe::Read(char* buffer, size_t size) {
  std::unique_lock lock(mu);
  changed.wait(lock, [&] { return readClosed || writeClosed || !buffered.Empty(); });
  // Bytes written before CloseWrite are still handed out; the end or the error shows only once the
  // buffer is empty.
  if (readClosed || buffered.Empty()) {
    if (!readClosed && !writeError.empty()) {
      return std::unexpected(writeError);
    }
    return 0;
  }
  const size_t n = buffered.Take(buffer, size);
  changed.notify_all();
  return n;
}

void MemoryPipe::CloseWrite(std::string error) {
  std::lock_guard lock(mu);
  // The first close decides the error; later ones cannot replace it.
  if (!writeClosed) {
    writeClosed = true;
    writeError = std::move(error);
  }
  changed.notify_all();
}

void MemoryPipe::CloseRead() {
  std::lock_guard lock(mu);
  readClosed = true;
  buffered.Pop(buffered.Size());
  changed.notify_all();
}

}  // namespace corvane::session
