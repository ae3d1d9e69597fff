#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::toolkit::terminal {

// The processes behind a terminal on this machine: the program it started and the leader of
// the process group in its foreground, the same two while a shell waits for a command.
struct LocalProcesses {
  int program = 0;
  int foreground = 0;
};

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
  // None for a stream that is no local terminal of ours.
  virtual std::optional<LocalProcesses> Processes() const { return std::nullopt; }
};

}  // namespace corvane::toolkit::terminal
