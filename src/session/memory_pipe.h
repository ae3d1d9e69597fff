#pragma once

#include <condition_variable>
#include <cstddef>
#include <expected>
#include <mutex>
#include <string>
#include <string_view>

#include "core/ssh/byte_queue.h"

namespace corvane::session {

// A byte stream between two threads in one process. The writer waits while the reader is
// `capacity` bytes behind, so the reader paces it.
class MemoryPipe {
 public:
  explicit MemoryPipe(size_t capacity = 64 * 1024) : capacity(capacity) {}

  // False once the reading side is closed; what was not taken is dropped.
  bool Write(std::string_view bytes);
  // Blocks until bytes arrive: the count, 0 at the end, or the error the writer closed with.
  std::expected<size_t, std::string> Read(char* buffer, size_t size);
  // Ends the stream after what was written; a non-empty error is what the reader gets instead
  // of the end.
  void CloseWrite(std::string error = {});
  // Drops what is buffered and makes every later Write fail.
  void CloseRead();

 private:
  const size_t capacity;
  std::mutex mu;
  std::condition_variable changed;
  ssh::ByteQueue buffered;
  bool writeClosed = false;
  bool readClosed = false;
  std::string writeError;
};

}  // namespace corvane::session
