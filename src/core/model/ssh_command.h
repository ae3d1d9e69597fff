#pragma once

#include <optional>
#include <string_view>

#include "core/model/host.h"

namespace corvane::model {

// Reads an `ssh` command line as a temporary host to connect to; the line is data and is never
// run. Nothing when the text is not an `ssh` command or names no address. Keeps no state: any
// thread may call it.
std::optional<Host> ParseSSHCommand(std::string_view text);

// A decimal port from 1 to 65535, or nothing.
std::optional<int> parsePort(std::string_view text);
// An address without the brackets of an IPv6 literal and the quotes typed around it.
std::string_view stripAddressQuotes(std::string_view text);

}  // namespace corvane::model
