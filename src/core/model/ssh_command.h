#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/forward.h"
#include "core/model/host.h"
#include "core/model/ssh_config.h"
#include "core/util/error.h"

namespace corvane::model {

// Reads an `ssh` command line as a temporary host to connect to; the line is data and is never
// run. Nothing when the text is not an `ssh` command or names no address. Keeps no state: any
// thread may call it.
std::optional<Host> ParseSSHCommand(std::string_view text);

// What an `ssh` command line says of its target, each part only when the line gives it, so that
// what ~/.ssh/config says of an alias can fill in the rest: the address as typed (an alias, say),
// the user of -l or "user@", the port of -p or ":port".
struct SSHCommandTarget {
  std::string address;
  std::optional<std::string> user;
  std::string password;
  std::optional<int> port;
};
// Nothing when the text is not an `ssh` command or names no address.
std::optional<SSHCommandTarget> ReadSSHCommandTarget(std::string_view text);

// The forwards an `ssh` command line asks for with -L, -R and -D (ParseSSHCommand leaves out
// those that do not read), or the error of the first that does not read. None when the text is
// not an `ssh` command.
util::Result<std::vector<Forward>> ReadSSHCommandForwards(std::string_view text);

// The jump hosts an `ssh` command line names with -J, in the order the connection goes through
// them.
struct SSHCommandJumps {
  bool named = false;  // the line has -J; "-J none" names an empty chain
  std::vector<SshJumpHop> hops;
};
// Nothing named when the text is not an `ssh` command or has no -J; an error when the value of
// -J does not read as `[user@]host[:port][,…]`.
util::Result<SSHCommandJumps> ReadSSHCommandJumps(std::string_view text);

// A decimal port from 1 to 65535, or nothing.
std::optional<int> parsePort(std::string_view text);
// An address without the brackets of an IPv6 literal and the quotes typed around it.
std::string_view stripAddressQuotes(std::string_view text);

}  // namespace corvane::model
