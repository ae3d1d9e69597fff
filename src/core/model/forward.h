#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/error.h"

namespace corvane::model {

// Which way a forward carries connections, as ssh's -L, -R and -D.
enum class ForwardKind { Local, Remote, Dynamic };

// One port forward of a host. A local forward listens here and connects from the server; a
// remote one listens on the server and connects from here; a dynamic one is a SOCKS5 proxy
// listening here whose connections the server makes.
struct Forward {
  ForwardKind Kind = ForwardKind::Local;
  // Where it listens; empty means the loopback address only, as ssh does by default.
  std::string BindAddress;
  int BindPort = 0;
  // Where each connection goes; unused for a dynamic forward, whose client names it.
  std::string TargetHost;
  int TargetPort = 0;

  bool operator==(const Forward&) const = default;
};

// The option letter: "-L", "-R" or "-D".
std::string_view ForwardOption(ForwardKind kind);

// Reads the argument of -L, -R or -D as ssh does: "[bind:]port:host:hostport" for -L and -R,
// "[bind:]port" for -D; an IPv6 address goes in brackets.
util::Result<Forward> ParseForward(ForwardKind kind, std::string_view spec);

// The argument ParseForward reads back, without the option letter.
std::string ForwardSpec(const Forward& forward);
// "-L 8080:localhost:80": the option and its argument, as a user would type it.
std::string DescribeForward(const Forward& forward);

// The host record keeps its forwards as one option per line ("-L 8080:db:5432"), readable in
// the database and in the same words the user types. Lines that do not read are skipped.
std::string EncodeForwards(const std::vector<Forward>& forwards);
std::vector<Forward> DecodeForwards(std::string_view text);
// One "-L spec" line, the option and its argument separated by blanks.
util::Result<Forward> ParseForwardLine(std::string_view line);

}  // namespace corvane::model
