#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string_view>

#include "core/ssh/channel.h"
#include "core/ssh/connection_io.h"
#include "core/util/error.h"

namespace corvane::ssh {

// The remote login shell of one terminal tab as a byte stream: read, write, resize, close.
class TerminalConn {
 public:
  TerminalConn(std::shared_ptr<Connection> connection, std::shared_ptr<Channel> session,
               std::chrono::milliseconds requestTimeout);
  ~TerminalConn();
  TerminalConn(const TerminalConn&) = delete;
  TerminalConn& operator=(const TerminalConn&) = delete;

  // Blocks until output arrives; 0 means the shell's channel has ended.
  util::Result<size_t> Read(char* buffer, size_t capacity);

  // Fails with ErrorKind::EndOfStream once closed.
  util::Result<size_t> Write(std::string_view bytes);

  // Columns first; 0 or less means 80 columns, 24 rows. A silent success once closed.
  util::Status Resize(int cols, int rows);

  util::Status Close();

  // The shell's exit status once the stream has ended; none when the server reported none, as
  // when the connection was lost or the shell was killed by a signal.
  std::optional<int> ExitStatus() const { return session->ExitStatus(); }

  // Either may be empty. They run on the reading or writing thread and must return at once.
  void SetActivityCallbacks(std::function<void()> onEnter, std::function<void()> onOutput);

 private:
  std::shared_ptr<Connection> connection;
  std::shared_ptr<Channel> session;
  std::chrono::milliseconds requestTimeout;

  std::mutex mu;  // held during each write, each resize and the close
  bool closed = false;

  std::shared_mutex cbMu;
  std::function<void()> onEnter;
  std::function<void()> onOutput;
};

}  // namespace corvane::ssh
