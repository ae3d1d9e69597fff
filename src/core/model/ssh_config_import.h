#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/model/host.h"
#include "core/model/ssh_config.h"

namespace corvane::model {

// One host an import saves: a saved host brought up to date, or a new one (empty ID).
struct SshImportStep {
  Host host;
  int jumpVia = -1;  // the step of the host it connects through, always an earlier one; -1: none
};

struct SshImportContext {
  std::string home;
  std::string localUser;           // the login name when the configuration names none, as with ssh
  std::string groupID;             // of new hosts
  std::int64_t nextSortOrder = 0;  // of the first new host; the next ones follow it
};

// The hosts to save for the chosen aliases, with their ProxyJump chains: an alias in a chain
// stands for its own host, any other hop becomes a host of its own. A saved host of the same
// name and address is updated rather than duplicated. Each jump host comes before the hosts
// that go through it; a chain that loops back is cut where it would.
std::vector<SshImportStep> PlanSshConfigImport(const SshConfig& config,
                                               const std::vector<std::string>& chosen,
                                               const std::vector<Host>& saved,
                                               const SshImportContext& context);

}  // namespace corvane::model
