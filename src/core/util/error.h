#pragma once

#include <expected>
#include <memory>
#include <string>

namespace corvane::util {

// Kinds that callers must tell apart without matching message text.
enum class ErrorKind {
  Generic,
  AlreadyExists,
  EndOfStream,  // the other side is done: nothing more can be read or written
  PermissionDenied,
  AuthenticationFailed,  // the server refused every credential offered: trying again cannot help
  HostKeyRefused,        // the server's key is changed, revoked or not trusted
};

// A failure message with an optional cause. Wrapping builds "outer: inner" and keeps the
// inner error reachable, so the whole chain can be shown and a cause can still be tested.
class Error {
 public:
  explicit Error(std::string message, ErrorKind kind = ErrorKind::Generic);

  // "outer: <cause's message>", with the cause kept.
  static Error Wrap(std::string_view outer, Error cause);

  const std::string& Message() const { return message_; }
  ErrorKind Kind() const { return kind_; }
  const Error* Cause() const { return cause_.get(); }

  // True when this error or any error in its cause chain has the given kind.
  bool Is(ErrorKind kind) const;

 private:
  std::string message_;
  ErrorKind kind_;
  std::shared_ptr<const Error> cause_;
};

template <class T>
using Result = std::expected<T, Error>;

// The result of an operation that yields nothing but may fail.
using Status = Result<void>;

inline std::unexpected<Error> Fail(std::string message, ErrorKind kind = ErrorKind::Generic) {
  return std::unexpected(Error(std::move(message), kind));
}

inline std::unexpected<Error> Fail(std::string_view outer, Error cause) {
  return std::unexpected(Error::Wrap(outer, std::move(cause)));
}

}  // namespace corvane::util
