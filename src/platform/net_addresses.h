#pragma once

#include <string>

struct ifaddrs;

namespace corvane::platform {

// The machine's own IPv4 address as others on its network see it: the first interface address,
// in the system's order, that has a network mask, is IPv4 (or IPv4 written as IPv6,
// ::ffff:a.b.c.d) and is not a loopback address, in dotted decimal. "127.0.0.1" when there is
// none or the addresses cannot be listed.
std::string LocalIPv4();

// The same choice over a list of interface addresses as getifaddrs gives it.
std::string LocalIPv4From(const ifaddrs* list);

}  // namespace corvane::platform
