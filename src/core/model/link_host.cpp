/*
 * Matches a typed connection target against saved hosts; FindNamedHost returns the first non-null
 * entry that passes NamesHost.
 */
#include "core/model/link_host.h"

#include <algorithm>

namespace corvane::model {
namespace {

constexpr std::int64_t kDefaultPort = 22;

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool NamesHost(const ConnectTarget& target, const Host& host) {
  // Zero or a negative port counts as 22 on both sides, so a target without a port matches a host
  // saved with 22.
  const auto portOf = [](std::int64_t port) { return port > 0 ? port : kDefaultPort; };
  const bool sameAddress = std::ranges::equal(
      target.Address, host.Address, [](char a, char b) { return lowerAscii(a) == lowerAscii(b); });
  // The user name, unlike the address, is compared case-sensitively.
  return !IsLocal(host) && sameAddress && portOf(target.Port) == portOf(host.Port) &&
         (target.Username.empty() || target.Username == host.Username);
}

std::shared_ptr<Host> FindNamedHost(const std::vector<std::shared_ptr<Host>>& hosts,
                                    const ConnectTarget& target) {
  const auto named = std::ranges::find_if(
      hosts, [&](const std::shared_ptr<Host>& host) { return host && NamesHost(target, *host); });
  return named == hosts.end() ? nullptr : *named;
}

}  // namespace corvane::model
