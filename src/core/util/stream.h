#pragma once

#include <cstddef>
#include <string_view>

#include "core/util/error.h"

namespace corvane::util {

// A source of bytes. Read returns 0 at the end.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  virtual Result<size_t> Read(char* out, size_t capacity) = 0;
};

// A sink of bytes. Write takes all the bytes or fails.
class ByteWriter {
 public:
  virtual ~ByteWriter() = default;
  virtual Result<size_t> Write(std::string_view bytes) = 0;
  // Waits until everything written so far has landed; a sink that writes behind reports a late
  // failure here.
  virtual Status Flush() { return {}; }
};

}  // namespace corvane::util
