#pragma once

#include <functional>
#include <memory>

#include "core/model/forward.h"
#include "core/ssh/connection_io.h"
#include "core/util/error.h"

namespace corvane::session {

// One forward at work over one connection: listening (here, or on the server for a remote
// forward) and carrying each connection. Destroying it stops the listener and every
// connection it carries, and waits for their threads, so it is let go off the UI thread.
class ForwardRunner {
 public:
  virtual ~ForwardRunner() = default;
  // The port it listens on: the one asked for, or the system's choice when that was 0 for a
  // listener here.
  virtual int Port() const = 0;
  // Connections open now.
  virtual int Connections() const = 0;
};

// Starts listening for the forward; the error says why it cannot, in the user's words
// ("端口 8080 已被占用"). Waits on the network for a remote forward. `onChange` is told when
// a connection opens or ends, on any thread.
util::Result<std::unique_ptr<ForwardRunner>> StartForward(
    const model::Forward& forward, std::shared_ptr<ssh::Connection> connection,
    std::function<void()> onChange);

}  // namespace corvane::session
