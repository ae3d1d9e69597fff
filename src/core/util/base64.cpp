/*
 * Converts base64 with OpenSSL's block functions. The decoder checks characters, padding and
 * length itself first, because EVP_DecodeBlock tolerates surrounding whitespace and can't tell how
 * many of its output bytes are padding.
 */
#include "core/util/base64.h"

#include <openssl/evp.h>

namespace corvane::util {
namespace {

bool inAlphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

std::unexpected<Error> illegalAt(size_t offset) {
  return Fail("illegal base64 data at input byte " + std::to_string(offset));
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  // The extra byte takes the NUL that EVP_EncodeBlock appends: 4 input bytes need 4 * ((4 + 2) /
  // 3) + 1 = 9, and the resize keeps 8.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

Result<std::string> Base64Decode(std::string_view text) {
  // Padding may only close the final quantum: once an '=' is seen, only '=' may follow.
  size_t padding = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '=') {
      ++padding;
    } else if (padding > 0 || !inAlphabet(text[i])) {
      return illegalAt(i);
    }
  }
  if (text.size() % 4 != 0 || padding > 2) {
    // For a bad length this is where the incomplete quantum starts: 10 characters give 8.
    return illegalAt(text.size() - text.size() % 4);
  }
  std::string out(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
  if (n < 0) {
    return illegalAt(0);
  }
  // Padding was decoded as zero bytes: "QQ==" gives n = 3, less 2 leaves the single byte "A".
  out.resize(static_cast<size_t>(n) - padding);
  return out;
}

}  // namespace corvane::util
