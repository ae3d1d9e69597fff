// Feeds arbitrary text, as any web page's link or any command line may hold, to the reader of
// connection targets: it must not crash, and what it accepts must be something a connection can
// be made to without surprises: an address, a port in range, no control characters, and no
// password kept anywhere.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/model/connect_target.h"

namespace {

bool hasControl(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      return true;
    }
  }
  return false;
}

void check(bool ok) {
  if (!ok) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const corvane::model::ConnectTargetRead read = corvane::model::ParseConnectTarget(text);
  const auto& target = read.target;
  if (!target) {
    check(!read.error.empty());
    return 0;
  }
  check(!target->Address.empty() && !hasControl(target->Address));
  check(target->Address.find_first_of("/@[] ") == std::string_view::npos);
  check(target->Port >= 0 && target->Port <= 65535);
  check(!hasControl(target->Username));
  check(target->Path.empty() || target->Path.front() == '/');
  check(!hasControl(target->Path));
  // Whatever stood before the host, it held no password.
  const size_t scheme = text.find("://");
  const size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
  const std::string_view authority = text.substr(start, text.find('/', start) - start);
  check(authority.substr(0, authority.rfind('@') + 1).find(':') == std::string_view::npos);
  // Reading is deterministic.
  const auto again = corvane::model::ParseConnectTarget(text).target;
  check(again && again->Username == target->Username && again->Address == target->Address &&
        again->Port == target->Port && again->Path == target->Path);
  return 0;
}
