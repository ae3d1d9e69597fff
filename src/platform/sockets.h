#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace corvane::platform {

struct ListenFailure {
  int code = 0;        // errno: EADDRINUSE when the port is taken
  std::string reason;  // the system's words
};

// A listening TCP socket on `address`:`port` (0: a free port). An empty address or "localhost"
// is the loopback address only; "*" is every address, IPv6 and IPv4. The socket does not leak
// into child processes.
std::expected<int, ListenFailure> ListenTcp(const std::string& address, int port);

// The port a socket is bound to, or 0.
int BoundPort(int socket);

// Sends every byte unless the peer is gone; never raises SIGPIPE.
bool SendAll(int socket, std::string_view bytes);

// A stream socket connected to the Unix socket at `path` (an ssh-agent's, say), not leaking into
// child processes; the system's words when it cannot connect.
std::expected<int, std::string> ConnectUnix(const std::string& path);

// The peer of a connected socket as "address" and port, for the server's logs.
std::pair<std::string, int> PeerOf(int socket);

}  // namespace corvane::platform
