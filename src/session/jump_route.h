#pragma once

#include <memory>
#include <stop_token>
#include <vector>

#include "core/model/host.h"
#include "core/ssh/client.h"
#include "core/util/error.h"

namespace corvane::session {

// The chain of jump hosts in front of `target`, the one dialled first first, as `hostByID`
// finds them through each host's JumpHostID. A missing host or a loop fails with the reason.
util::Result<std::vector<std::shared_ptr<const model::Host>>> JumpChain(
    const model::Host& target,
    const std::function<std::shared_ptr<const model::Host>(const std::string&)>& hostByID);

// Dials `target` through `jumps` (none: directly): the first jump host over TCP, each next host
// over a `direct-tcpip` channel of the one before, bridged to a socket pair. Each hop checks its
// own host key and logs in with its own record; a failure names the hop. The route's
// connections and bridges end with the target's connection.
util::Result<std::unique_ptr<ssh::Client>> DialThrough(
    const std::vector<std::shared_ptr<const model::Host>>& jumps,
    std::shared_ptr<const model::Host> target, const ssh::DialOptions& options,
    std::stop_token stop);

}  // namespace corvane::session
