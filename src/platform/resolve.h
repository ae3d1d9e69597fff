#pragma once

#include <sys/socket.h>

#include <chrono>
#include <expected>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace corvane::platform {

// One address to try for a stream connection, as getaddrinfo gives it.
struct Address {
  int family = 0;
  int socketType = 0;
  int protocol = 0;
  sockaddr_storage storage{};
  socklen_t length = 0;
};

// Turns a host name and a port into the addresses to try, in order; the error text is the
// system's reason. It may block for as long as the system's resolver takes.
using Resolver = std::function<std::expected<std::vector<Address>, std::string>(
    const std::string& host, const std::string& service)>;

std::expected<std::vector<Address>, std::string> SystemResolve(const std::string& host,
                                                               const std::string& service);

// Runs `resolve` (the system's when empty) on a thread of its own and waits for it until the
// deadline or a stop request. A lookup given up on finishes by itself, and its answer is dropped.
std::expected<std::vector<Address>, std::string> ResolveBefore(
    const Resolver& resolve, const std::string& host, const std::string& service,
    std::chrono::steady_clock::time_point deadline, std::stop_token stop);

}  // namespace corvane::platform
