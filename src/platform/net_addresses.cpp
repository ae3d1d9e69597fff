/*
 * Picks one IPv4 address from the interface list, falling back to loopback. The choice is separate
 * from fetching the list, so it can run on a list built by hand.
 */
#include "platform/net_addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

namespace corvane::platform {
namespace {

constexpr std::string_view kLoopback = "127.0.0.1";

// The four bytes of an IPv4 address, also when it comes written as IPv6.
std::optional<std::array<std::uint8_t, 4>> ipv4Of(const sockaddr* addr) {
  std::array<std::uint8_t, 4> v4{};
  if (addr->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(addr);
    std::memcpy(v4.data(), &in->sin_addr, 4);
    return v4;
  }
  if (addr->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(addr);
    const std::uint8_t* b = in6->sin6_addr.s6_addr;
    const bool mapped = std::all_of(b, b + 10, [](std::uint8_t x) { return x == 0; }) &&
                        b[10] == 0xFF && b[11] == 0xFF;
    if (mapped) {
      std::memcpy(v4.data(), b + 12, 4);
      return v4;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string LocalIPv4From(const ifaddrs* list) {
  for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
    // getifaddrs leaves the address null for an interface that has none, so this must be tested
    // before reading its family.
    if (a->ifa_addr == nullptr || a->ifa_netmask == nullptr) {
      continue;
    }
    auto v4 = ipv4Of(a->ifa_addr);
    if (!v4 || (*v4)[0] == 127) {
      continue;
    }
    char text[INET_ADDRSTRLEN];
    if (inet_ntop(AF_INET, v4->data(), text, sizeof text) != nullptr) {
      return text;
    }
  }
  return std::string(kLoopback);
}

std::string LocalIPv4() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    return std::string(kLoopback);
  }
  std::string ip = LocalIPv4From(list);
  freeifaddrs(list);
  return ip;
}

}  // namespace corvane::platform
