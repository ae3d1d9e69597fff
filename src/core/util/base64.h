#pragma once

#include <string>
#include <string_view>

#include "core/util/error.h"

namespace corvane::util {

// Standard base64 (RFC 4648 alphabet, with padding).
std::string Base64Encode(std::string_view bytes);

// Strict: wrong length, a character outside the alphabet or misplaced padding is an error
// naming the offending input byte.
Result<std::string> Base64Decode(std::string_view text);

}  // namespace corvane::util
