/*
 * Builds error chains: Wrap copies the cause's text into the new message before moving the cause
 * into shared storage, and Is searches from the outermost error inwards.
 */
#include "core/util/error.h"

namespace corvane::util {

Error::Error(std::string message, ErrorKind kind) : message_(std::move(message)), kind_(kind) {}

Error Error::Wrap(std::string_view outer, Error cause) {
  // The wrapper's own kind is Generic, so the cause's kind is found through Is, not Kind.
  Error wrapped(std::string(outer) + ": " + cause.message_);
  wrapped.cause_ = std::make_shared<const Error>(std::move(cause));
  return wrapped;
}

bool Error::Is(ErrorKind kind) const {
  for (const Error* e = this; e != nullptr; e = e->Cause()) {
    if (e->kind_ == kind) {
      return true;
    }
  }
  return false;
}

}  // namespace corvane::util
