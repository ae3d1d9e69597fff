#pragma once

#include <expected>
#include <string>

namespace corvane::platform {

// The user's home directory: $HOME, else the password database's entry for this user.
// The error text says why neither gave one.
std::expected<std::string, std::string> HomeDir();

}  // namespace corvane::platform
