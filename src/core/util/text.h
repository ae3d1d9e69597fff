#pragma once

#include <string>
#include <string_view>

namespace corvane::util {

// Full Unicode lower case of UTF-8 text, language-neutral: "ÄBC" gives "äbc", "ΣΊΣΥΦΟΣ" gives
// "σίσυφος" with its final sigma, text without case (Chinese) stays as it is. Bytes that are not
// UTF-8 pass through unchanged.
std::string ToLower(std::string_view utf8);

// The text without Unicode white space at either end: ASCII blanks and also the ideographic
// space that Chinese input methods type.
std::string_view TrimSpace(std::string_view utf8);

}  // namespace corvane::util
