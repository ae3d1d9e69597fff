/*
 * Registers a handler that bridges each agent channel to a new connection on the local agent's
 * socket.
 */
#include "session/agent_forward.h"

#include <memory>

#include "platform/sockets.h"
#include "session/forward_bridge.h"

namespace corvane::session {

util::Status ForwardAgent(ssh::Connection& connection, const std::string& agentSocket,
                          std::chrono::milliseconds limit) {
  // Held by the connection's handler: the bridges end when the connection goes.
  auto bridges = std::make_shared<BridgeSet>([] {});
  return connection.ServeAgent(
      [bridges, agentSocket](std::shared_ptr<ssh::Channel> channel) {
        // The socket end is -1 until the callback has connected; when ConnectUnix fails, it stays
        // -1 and the callback returns the error.
        bridges->Start({-1, std::move(channel)}, [agentSocket](ForwardEnds& ends) -> util::Status {
          auto agent = platform::ConnectUnix(agentSocket);
          if (!agent) {
            return util::Fail("ssh-agent: " + agent.error());
          }
          ends.socket = *agent;
          return {};
        });
      },
      limit);
}

}  // namespace corvane::session
