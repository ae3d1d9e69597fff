/*
 * Reaches a host through a chain of jump hosts by running each SSH connection inside a channel of
 * the one before. JumpChain resolves the hosts into dialling order, and DialThrough connects them
 * one by one. Each further hop talks over a socket pair whose other end a ForwardBridge pumps into
 * the previous hop's channel. The hops and bridges live in a JumpRoute, which is handed to the
 * final client on success and torn down on failure.
 */
#include "session/jump_route.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "session/forward_bridge.h"

namespace corvane::session {
namespace {

constexpr size_t kMostHops = 8;

std::string hopName(const model::Host& host) {
  const int port = host.Port > 0 ? static_cast<int>(host.Port) : 22;
  std::string address =
      host.Address.find(':') != std::string::npos ? "[" + host.Address + "]" : host.Address;
  // With Name "gw", Address "h" and Port 0 the result is "gw (h:22)"; an address holding a colon
  // is bracketed to keep the port apart.
  std::string where = address + ":" + std::to_string(port);
  return host.Name.empty() ? where : host.Name + " (" + where + ")";
}

// The jump hosts' connections and the bridges between the hops; ends them, the last hop first.
struct JumpRoute {
  std::vector<std::unique_ptr<ssh::Client>> hops;
  std::vector<std::unique_ptr<ForwardBridge>> bridges;

  // Bridge i runs over hop i, so it must go before that hop closes. Two hops with one bridge means
  // the last hop had no tunnel yet: it is closed first, then the sizes match and the bridge goes
  // before hop 0.
  ~JumpRoute() {
    while (!hops.empty()) {
      if (bridges.size() == hops.size()) {
        bridges.pop_back();
      }
      hops.back()->Close();
      hops.pop_back();
    }
  }
};

// A socket whose other end carries the bytes of a channel from `via` to `next`'s SSH port.
util::Result<int> tunnelTo(ssh::Client& via, const model::Host& next, JumpRoute& route,
                           std::chrono::milliseconds limit) {
  const int port = next.Port > 0 ? static_cast<int>(next.Port) : 22;
  // No client socket lies behind this channel, so the originator is given as loopback with port 0.
  auto channel = via.SshClient()->OpenDirectTcpip(next.Address, port, "127.0.0.1", 0, limit);
  if (!channel) {
    return util::Fail("跳板机 " + hopName(via.Host()) + " 无法连接到 " + hopName(next),
                      channel.error());
  }
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    (*channel)->Close();
    return util::Fail("cannot make a socket pair for the jump host");
  }
  // Both ends are already known, so the bridge needs no setup and starts pumping at once. It owns
  // pair[0]; pair[1] goes to the caller.
  route.bridges.push_back(
      std::make_unique<ForwardBridge>(ForwardEnds{pair[0], std::move(*channel)}, nullptr, nullptr));
  return pair[1];
}

// The host behind the route's last hop.
util::Result<std::unique_ptr<ssh::Client>> dialNext(JumpRoute& route,
                                                    std::shared_ptr<const model::Host> next,
                                                    const ssh::DialOptions& options,
                                                    std::stop_token stop) {
  auto socket = tunnelTo(*route.hops.back(), *next, route, options.handshakeTimeout);
  if (!socket) {
    return std::unexpected(socket.error());
  }
  return ssh::Client::DialOver(*socket, std::move(next), options, stop);
}

}  // namespace

util::Result<std::vector<std::shared_ptr<const model::Host>>> JumpChain(
    const model::Host& target,
    const std::function<std::shared_ptr<const model::Host>(const std::string&)>& hostByID) {
  std::vector<std::shared_ptr<const model::Host>> chain;
  std::vector<std::string> seen{target.ID};
  // Walks from the target outwards and inserts at the front: a target behind B, itself behind A,
  // gives [A, B]. Starting with the target's own ID as seen also catches a host that jumps through
  // itself. A ninth hop is refused.
  for (std::string id = target.JumpHostID; !id.empty();) {
    if (std::ranges::find(seen, id) != seen.end() || chain.size() >= kMostHops) {
      return util::Fail("跳板机形成循环：" + hopName(target) + " 的跳板机链回到了自身");
    }
    auto hop = hostByID ? hostByID(id) : nullptr;
    if (!hop || model::IsLocal(*hop)) {
      return util::Fail("跳板机不存在：可能已被删除，请在主机配置中重新选择");
    }
    seen.push_back(id);
    chain.insert(chain.begin(), hop);
    id = hop->JumpHostID;
  }
  return chain;
}

util::Result<std::unique_ptr<ssh::Client>> DialThrough(
    const std::vector<std::shared_ptr<const model::Host>>& jumps,
    std::shared_ptr<const model::Host> target, const ssh::DialOptions& options,
    std::stop_token stop) {
  if (jumps.empty()) {
    return ssh::Client::Dial(std::move(target), options, stop);
  }
  // What is typed for a jump host lasts for this connection only: the tab keeps its own host's.
  ssh::DialOptions hopOptions = options;
  // Wrapped only when set, as a wrapper around an empty function would look callable and throw
  // when called.
  if (options.askLogin) {
    hopOptions.askLogin = [ask = options.askLogin](ssh::LoginQuestion question) {
      question.canRemember = false;
      return ask(question);
    };
  }
  auto route = std::make_shared<JumpRoute>();
  for (const auto& jump : jumps) {
    auto hop = route->hops.empty() ? ssh::Client::Dial(jump, hopOptions, stop)
                                   : dialNext(*route, jump, hopOptions, stop);
    if (!hop) {
      return util::Fail("跳板机 " + hopName(*jump), hop.error());
    }
    route->hops.push_back(std::move(*hop));
  }
  auto client = dialNext(*route, std::move(target), options, stop);
  // The route must outlive this function, since the client's traffic runs through it. If the dial
  // failed, the last reference drops here and closes every hop.
  if (client) {
    (*client)->CloseWith(std::move(route));
  }
  return client;
}

}  // namespace corvane::session
