// Feeds arbitrary server bytes through the SFTP framing and every reply parser.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/sftp/protocol.h"

using namespace corvane::sftp::protocol;

// One input may hold several frames, so payloads are drawn until the framer gives none. A payload
// that does not read as a reply is skipped, and each other body goes through every parser whatever
// its type, as a server may mislabel it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Framer framer;
  framer.Append(bytes);
  bool broken = false;
  while (auto payload = framer.Next(broken)) {
    auto reply = ParseReply(*payload);
    if (!reply) {
      continue;
    }
    (void)ParseStatus(reply->body);
    (void)ParseHandle(reply->body);
    (void)ParseData(reply->body);
    (void)ParseAttrs(reply->body);
    (void)ParseName(reply->body, true);
    (void)ParseName(reply->body, false);
    (void)ParseExtensions(reply->body);
    (void)ParseLimits(reply->body);
  }
  return 0;
}
