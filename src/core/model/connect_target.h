#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::model {

// Where a link or a target given on the command line asks to connect.
struct ConnectTarget {
  std::string Username;  // empty when not given
  std::string Address;   // an IPv6 literal without its brackets
  int Port = 0;          // 0 when not given
  std::string Path;      // the folder of an sftp:// link; empty when not given
};

// The target, or why it cannot be opened, in the user's language.
struct ConnectTargetRead {
  std::optional<ConnectTarget> target;
  std::string error;
};

// Reads `ssh://[user@]host[:port][/]`, `sftp://[user@]host[:port][/path]` or
// `[user@]host[:port]`, a host being a name, an IPv4 address or an IPv6 address in brackets
// (bare when no port follows). Links decode percent escapes in the user and the path. A
// password (`user:password@`) is refused rather than dropped, as are other schemes, queries,
// fragments and connection parameters: the error says what to change. Keeps no state: any
// thread may call it.
ConnectTargetRead ParseConnectTarget(std::string_view text);

}  // namespace corvane::model
