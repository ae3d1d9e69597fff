#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace corvane::toolkit::terminal {

// The byte stream a terminal view runs over: a remote shell, a pipe, a pty.
class Connection {
 public:
  virtual ~Connection() = default;
  // Blocks until bytes arrive; 0 at the end of the stream.
  virtual std::expected<size_t, std::string> Read(char* buffer, size_t capacity) = 0;
  virtual std::expected<void, std::string> Write(std::string_view bytes) = 0;
  virtual void Resize(int cols, int rows) = 0;
  // Ends the stream; a blocked Read returns. Any thread.
  virtual void Close() = 0;
};

}  // namespace corvane::toolkit::terminal
