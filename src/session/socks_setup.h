#pragma once

#include <memory>

#include "core/ssh/connection_io.h"
#include "session/forward_bridge.h"

namespace corvane::session {

// The start of a dynamic forward's connection: reads the SOCKS client's request, has the server
// open a channel to where it asks (so names are looked up on the server), and answers.
ForwardBridge::Setup SocksSetup(std::shared_ptr<ssh::Connection> connection);

}  // namespace corvane::session
