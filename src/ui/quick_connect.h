#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/model/forward.h"
#include "core/model/ssh_config.h"
#include "ui/ssh_config_load.h"

namespace corvane::ui {

// The quick connect dialog: a host that is never saved, typed as a target or pasted as a whole
// `ssh` command line, opened in a new terminal tab.
struct QuickConnectState {
  bool quickConnectModalOpen = false;
  std::string quickConnectTarget;
  std::string quickConnectHost;
  std::string quickConnectPort;
  std::string quickConnectUser;
  std::string quickConnectPassword;  // secret
  std::string quickConnectErrorMsg;
  // Read from a pasted `ssh` line, or brought by the host the dialog was opened with.
  std::vector<model::Forward> quickConnectForwards;
  // ~/.ssh/config, read afresh whenever the dialog opens: an alias typed as the target takes its
  // HostName, User, Port and IdentityFile there, as `ssh alias` would.
  SshConfigLoader sshConfigLoader{};
  std::optional<LoadedSshConfig> sshConfig{};
  std::string quickConnectAlias{};    // the alias the details came from; empty: none
  std::string quickConnectKeyPath{};  // its IdentityFile; empty: none
  // The jump hosts the connection goes through, the first dialled first: the line's -J, else
  // the alias's ProxyJump. Each opens as a temporary host of its own.
  std::vector<model::SshJumpHop> quickConnectJumps{};
};

// "ephemeral-" and the time in nanoseconds since 1970 in base 36: temporary hosts opened one
// after another get ids of their own.
std::string ephemeralHostID(std::chrono::system_clock::time_point now);

}  // namespace corvane::ui
