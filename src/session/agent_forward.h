#pragma once

#include <chrono>
#include <string>

#include "core/ssh/connection_io.h"
#include "core/util/error.h"

namespace corvane::session {

// Carries each agent channel the server opens on `connection` to the local agent listening at
// `agentSocket`, for as long as the connection lasts.
util::Status ForwardAgent(ssh::Connection& connection, const std::string& agentSocket,
                          std::chrono::milliseconds limit);

}  // namespace corvane::session
