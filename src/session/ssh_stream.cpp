/*
 * Passes each call on to the SSH connection, reducing errors from Read and Write to their message
 * text and dropping the results of Resize and Close, whose callers therefore learn of no failure.
 */
#include "session/ssh_stream.h"

namespace corvane::session {

std::expected<size_t, std::string> SshStream::Read(char* buffer, size_t capacity) {
  auto n = conn->Read(buffer, capacity);
  if (!n) {
    return std::unexpected(n.error().Message());
  }
  return *n;
}

std::expected<void, std::string> SshStream::Write(std::string_view bytes) {
  auto n = conn->Write(bytes);
  if (!n) {
    return std::unexpected(n.error().Message());
  }
  return {};
}

void SshStream::Resize(int cols, int rows) {
  (void)conn->Resize(cols, rows);
}

void SshStream::Close() {
  (void)conn->Close();
}

}  // namespace corvane::session
