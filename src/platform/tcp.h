#pragma once

#include <chrono>
#include <expected>
#include <string>

namespace corvane::platform {

struct TcpOptions {
  std::chrono::milliseconds connectTimeout{8000};
  std::chrono::seconds keepAlive{30};  // idle time before probes, and the interval between them
};

// Connects to host:port (names resolved, every address tried in turn within the one time
// limit). The socket comes back blocking, with TCP_NODELAY and keep-alive set. The error text
// names the address and the system's reason.
std::expected<int, std::string> ConnectTcp(const std::string& host, int port,
                                           const TcpOptions& options);

}  // namespace corvane::platform
