#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/forward.h"
#include "core/util/timestamp.h"

namespace corvane::model {

// How a host logs in. A text value, because stored rows may hold values this build does not
// know; anything unrecognised logs in by password when one is set.
using AuthType = std::string;

namespace auth_type {
inline constexpr std::string_view Password = "password";
inline constexpr std::string_view KeyFile = "key_file";
inline constexpr std::string_view Key = "key";  // the host form's name for KeyFile
inline constexpr std::string_view KeyContent = "key_content";
inline constexpr std::string_view Local = "local";
}  // namespace auth_type

// The shell a local-terminal host runs; empty means automatic.
namespace shell_type {
inline constexpr std::string_view Auto = "auto";
inline constexpr std::string_view Busybox = "busybox";
inline constexpr std::string_view PowerShell = "powershell";
inline constexpr std::string_view Cmd = "cmd";
}  // namespace shell_type

struct Host {
  std::string ID;
  std::string GroupID;
  std::string Name;
  std::string Address;
  std::int64_t Port = 0;
  std::string Username;
  model::AuthType AuthType;
  std::string Password;  // secret: never serialised, stored encrypted
  std::string KeyPath;
  std::string KeyContent;  // secret
  std::string Passphrase;  // secret
  std::string JumpHostID;
  std::string ColorTag;
  std::string ShellType;
  std::int64_t SortOrder = 0;
  // Started with each connection of the host, stopped with it.
  std::vector<Forward> Forwards;
  // Each connection records its session in this folder unless a log is running already; empty
  // records nothing. Kept as typed: "~/" means the home of whoever connects.
  std::string LogDir;
  // The server may use the local ssh-agent's keys for logins onward from there.
  bool ForwardAgent = false;
  bool IsEphemeral = false;  // quick-connect and typed-ssh hosts; never stored
  util::TimePoint CreatedAt{};
  util::TimePoint UpdatedAt{};
};

// The local terminal is recognised by an exact, case-sensitive match only.
inline bool IsLocal(const Host& host) {
  return host.AuthType == auth_type::Local;
}

}  // namespace corvane::model
