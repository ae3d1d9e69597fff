#pragma once

#include <memory>
#include <vector>

#include "core/model/connect_target.h"
#include "core/model/host.h"

namespace corvane::model {

// True when the saved host is the one the target names: the same address in any letter case, the
// same port (22 when not given) and the same user when the target names one. The local terminal
// is never named.
bool NamesHost(const ConnectTarget& target, const Host& host);

// The first of the hosts, in their order, that the target names; none when no host is.
std::shared_ptr<Host> FindNamedHost(const std::vector<std::shared_ptr<Host>>& hosts,
                                    const ConnectTarget& target);

}  // namespace corvane::model
