#pragma once

#include <chrono>
#include <expected>
#include <stop_token>
#include <string>

#include "platform/resolve.h"

namespace corvane::platform {

struct TcpOptions {
  std::chrono::milliseconds connectTimeout{8000};
  std::chrono::seconds keepAlive{30};  // idle time before probes, and the interval between them
  Resolver resolve;                    // the system's resolver when empty
};

// Connects to host:port (the name looked up, then every address tried in turn, all within the
// one time limit). The socket comes back blocking, with TCP_NODELAY and keep-alive set. The
// error text names the address and the system's reason. A stop request ends the attempt at once.
std::expected<int, std::string> ConnectTcp(const std::string& host, int port,
                                           const TcpOptions& options, std::stop_token stop = {});

}  // namespace corvane::platform
