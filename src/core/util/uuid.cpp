/*
 * Draws sixteen random bytes from OpenSSL, sets the version and variant bits in them and prints
 * them as lower-case hex in groups of 8, 4, 4, 4 and 12 digits.
 */
#include "core/util/uuid.h"

#include <openssl/rand.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "core/util/log.h"

namespace corvane::util {

std::string NewUUID() {
  std::array<unsigned char, 16> b{};
  if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) {
    log::Line("fatal: the system's random source failed while making an id");
    std::abort();
  }
  // These two lines fix six bits and keep the other 122 random: 0xab in byte 6 becomes 0x4b, 0xff
  // in byte 8 becomes 0xbf.
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);

  // Room for 32 digits, four hyphens and the closing null, which the returned string leaves out.
  std::array<char, 37> text{};
  std::snprintf(text.data(), text.size(),
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                b[15]);
  return std::string(text.data(), 36);
}

}  // namespace corvane::util
