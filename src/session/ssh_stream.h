#pragma once

#include <memory>

#include "core/ssh/terminal_conn.h"
#include "toolkit/terminal/connection.h"

namespace corvane::session {

// A remote shell channel as the byte stream a terminal view runs over.
class SshStream : public toolkit::terminal::Connection {
 public:
  explicit SshStream(std::shared_ptr<ssh::TerminalConn> conn) : conn(std::move(conn)) {}
  std::expected<size_t, std::string> Read(char* buffer, size_t capacity) override;
  std::expected<void, std::string> Write(std::string_view bytes) override;
  void Resize(int cols, int rows) override;
  void Close() override;

 private:
  std::shared_ptr<ssh::TerminalConn> conn;
};

}  // namespace corvane::session
