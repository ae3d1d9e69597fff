/*
 * Carries a remote shell's bytes between its channel and a terminal. Read takes no hold of mu, so
 * a read waiting for output delays neither typing nor closing. Writes, resizes and the last step
 * of closing share mu and the closed flag. Callbacks are copied under cbMu and run after it is
 * released, so a callback may itself call SetActivityCallbacks without deadlock.
 */
#include "core/ssh/terminal_conn.h"

namespace corvane::ssh {

TerminalConn::TerminalConn(std::shared_ptr<Connection> connection, std::shared_ptr<Channel> session,
                           std::chrono::milliseconds requestTimeout)
    : connection(std::move(connection)),
      session(std::move(session)),
      requestTimeout(requestTimeout) {}

TerminalConn::~TerminalConn() {
  Close();
}

util::Result<size_t> TerminalConn::Read(char* buffer, size_t capacity) {
  size_t n = session->Read(buffer, capacity);
  if (n > 0) {
    std::function<void()> callback;
    {
      std::shared_lock lock(cbMu);
      callback = onOutput;
    }
    if (callback) {
      callback();
    }
  }
  return n;
}

util::Result<size_t> TerminalConn::Write(std::string_view bytes) {
  util::Result<size_t> written = 0;
  {
    std::lock_guard lock(mu);
    if (closed) {
      return util::Fail("EOF", util::ErrorKind::EndOfStream);
    }
    written = session->Write(std::string(bytes));
  }
  // Writing "ls\r" counts as Enter once at least one of its bytes is taken; a failed or empty
  // write does not.
  bool lineEnd = bytes.find_first_of("\r\n") != std::string_view::npos;
  if (written && *written > 0 && lineEnd) {
    std::function<void()> callback;
    {
      std::shared_lock lock(cbMu);
      callback = onEnter;
    }
    if (callback) {
      callback();
    }
  }
  return written;
}

util::Status TerminalConn::Resize(int cols, int rows) {
  std::lock_guard lock(mu);
  if (closed) {
    return {};
  }
  // Each dimension falls back by itself: 0 by 50 becomes 80 columns by 50 rows.
  cols = cols > 0 ? cols : 80;
  rows = rows > 0 ? rows : 24;
  return connection->OnChannel(
      session, [cols, rows](ssh_channel ch) { return ssh_channel_change_pty_size(ch, cols, rows); },
      requestTimeout);
}

util::Status TerminalConn::Close() {
  // Ending the channel first releases a Write that waits for queue space, so mu is free soon.
  session->Close();
  std::lock_guard lock(mu);
  closed = true;
  return {};
}

void TerminalConn::SetActivityCallbacks(std::function<void()> enter, std::function<void()> output) {
  std::unique_lock lock(cbMu);
  onEnter = std::move(enter);
  onOutput = std::move(output);
}

}  // namespace corvane::ssh
