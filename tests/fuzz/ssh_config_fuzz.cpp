// Reads arbitrary bytes as a user's ~/.ssh/config, every Include naming the same bytes again, so
// that nesting and fan-out are exercised with the recursion bounds. Whatever the text, the
// listing must end, name no pattern as a host, and give only ports and jump hops that read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/model/ssh_config.h"

namespace {

void check(bool holds) {
  if (!holds) {
    std::abort();
  }
}

void checkHost(const corvane::model::SshConfigHost& host) {
  check(!host.alias.starts_with('!') && host.alias.find_first_of("*?") == std::string::npos);
  check(host.port >= 0 && host.port <= 65535);
  for (const corvane::model::SshJumpHop& hop : host.proxyJump) {
    check(!hop.host.empty() && hop.port >= 0 && hop.port <= 65535);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  corvane::model::SshConfigSource source;
  source.home = "/home/fuzz";
  source.read = [&text](const std::string&) { return std::optional<std::string>(text); };
  source.glob = [](const std::string& pattern) { return std::vector<std::string>{pattern}; };
  const corvane::model::SshConfig config = corvane::model::ReadSshConfig(source, "config");
  for (const corvane::model::SshConfigHost& host :
       corvane::model::ListSshConfigHosts(config, source.home)) {
    checkHost(host);
  }
  checkHost(corvane::model::ResolveSshHost(config, "fuzz.example", source.home));
  for (const corvane::model::SshConfigSkipped& skipped : config.skipped) {
    check(skipped.line >= 1);
  }
  (void)corvane::model::ParseProxyJump(text);
  return 0;
}
