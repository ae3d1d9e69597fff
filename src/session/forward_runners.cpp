/*
 * Turns one forward setting into a running listener that feeds connections to a BridgeSet. For a
 * local or dynamic forward, a thread accepts sockets here and the bridge's setup opens the
 * matching channel. For a remote forward, the server hands over channels and the setup connects
 * the matching socket. Setups run on each bridge's own thread, so a slow target holds up neither
 * the accept loop nor the server's callback. Destruction stops the source of new connections
 * before it stops the bridges.
 */
#include "session/forward_runners.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/sockets.h"
#include "platform/tcp.h"
#include "platform/wakeup.h"
#include "session/forward_bridge.h"
#include "session/socks_setup.h"

namespace corvane::session {
namespace {

// How long a channel open or a remote listen may wait for the server.
constexpr auto kServerAnswersWithin = std::chrono::seconds(15);
constexpr auto kLocalConnectWithin = std::chrono::seconds(8);

// Picks the wording from the errno: a port in use and a missing permission get their own sentence,
// anything else names address and port with the system's reason. An empty bind address is shown as
// localhost, so port 8080 reads "localhost:8080".
std::string listenFailure(const model::Forward& forward, const platform::ListenFailure& why) {
  const std::string port = std::to_string(forward.BindPort);
  if (why.code == EADDRINUSE) {
    return "端口 " + port + " 已被占用";
  }
  if (why.code == EACCES) {
    return "没有权限监听端口 " + port;
  }
  const std::string address = forward.BindAddress.empty() ? "localhost" : forward.BindAddress;
  return "无法监听 " + address + ":" + port + "：" + why.reason;
}

// The local end of a local forward's connection opens its channel to the fixed target.
ForwardBridge::Setup directSetup(std::shared_ptr<ssh::Connection> connection,
                                 const model::Forward& forward) {
  // Host and port are copied because the setup runs later on a bridge thread, when the caller's
  // forward may be gone.
  return [connection, host = forward.TargetHost,
          port = forward.TargetPort](ForwardEnds& ends) -> util::Status {
    // The accepted socket's peer is reported to the server as the originator of the channel.
    const auto [originHost, originPort] = platform::PeerOf(ends.socket);
    auto channel =
        connection->OpenDirectTcpip(host, port, originHost, originPort, kServerAnswersWithin);
    if (!channel) {
      return std::unexpected(channel.error());
    }
    ends.channel = std::move(*channel);
    return util::Status{};
  };
}

// Listens here, for a local or a dynamic forward, and bridges each connection that comes.
class LocalListener final : public ForwardRunner {
 public:
  LocalListener(int socket, ForwardBridge::Setup setup, std::function<void()> onChange)
      : socket(socket), port(platform::BoundPort(socket)), bridges(std::move(onChange)) {
    // Started in the constructor body, once every member the loop uses has been built.
    acceptor = std::thread([this, setup = std::move(setup)] { acceptAll(setup); });
  }
  ~LocalListener() override {
    // Order matters: the wakeup ends the wait, and the join makes sure the loop is out of accept
    // before the descriptor is closed and its number can be reused. With the acceptor gone, no new
    // bridge can start while StopAll runs.
    wake.Signal();
    acceptor.join();
    ::close(socket);
    bridges.StopAll();
  }
  int Port() const override { return port; }
  int Connections() const override { return bridges.Open(); }

 private:
  void acceptAll(const ForwardBridge::Setup& setup) {
    ::pthread_setname_np(::pthread_self(), "forward-listen");
    for (;;) {
      // Waits on the socket and the wakeup together, since a bare accept would leave the
      // destructor's join hanging until another client came.
      auto readable = platform::WaitReadable(socket, wake);
      if (!readable || !*readable) {
        return;
      }
      const int accepted = ::accept4(socket, nullptr, nullptr, SOCK_CLOEXEC);
      if (accepted < 0) {
        continue;  // the peer gave up before we took it, or a passing shortage of descriptors
      }
      // Turns off Nagle's algorithm, so small writes such as keystrokes are not held back to be
      // merged.
      const int on = 1;
      ::setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      // The setup is passed by value, so each connection runs its own copy.
      bridges.Start({.socket = accepted, .channel = nullptr}, setup);
    }
  }

  const int socket;
  const int port;
  platform::Wakeup wake;
  BridgeSet bridges;
  std::thread acceptor;
};

// Listens on the server, which hands over each connection as a channel; each is bridged to a
// socket connected here to the target.
class RemoteListener final : public ForwardRunner {
 public:
  RemoteListener(std::shared_ptr<ssh::Connection> connection, std::string address,
                 std::shared_ptr<BridgeSet> bridges)
      : connection(std::move(connection)),
        address(std::move(address)),
        bridges(std::move(bridges)) {}
  ~RemoteListener() override {
    // Cancelled only if the server agreed to listen, and before StopAll, so the server is asked to
    // stop sending channels first. This may wait for the server's answer up to the time limit.
    if (listening) {
      (void)connection->CancelRemote(address, port, kServerAnswersWithin);
    }
    bridges->StopAll();
  }
  int Port() const override { return port; }
  int Connections() const override { return bridges->Open(); }

  util::Status Listen(int askedPort, const model::Forward& forward) {
    // The callback holds the shared set and copies of the target, not this runner, so it stays
    // valid if a channel arrives during or after destruction. The set is closed by then, and Start
    // just closes that channel.
    auto listening = connection->ListenRemote(
        address, askedPort,
        [bridges = bridges, host = forward.TargetHost,
         targetPort = forward.TargetPort](std::shared_ptr<ssh::Channel> channel) {
          bridges->Start({.socket = -1, .channel = std::move(channel)},
                         [host, targetPort](ForwardEnds& ends) -> util::Status {
                           platform::TcpOptions options;
                           options.connectTimeout = kLocalConnectWithin;
                           auto socket = platform::ConnectTcp(host, targetPort, options);
                           // When the connect fails, the bridge closes the server's channel and
                           // counts itself as ended.
                           if (!socket) {
                             return util::Fail(socket.error());
                           }
                           ends.socket = *socket;
                           return util::Status{};
                         });
        },
        kServerAnswersWithin);
    if (!listening) {
      return std::unexpected(listening.error());
    }
    port = askedPort;
    // Needs this-> because the local result of the same name hides the member.
    this->listening = true;
    return {};
  }

 private:
  std::shared_ptr<ssh::Connection> connection;
  std::string address;
  std::shared_ptr<BridgeSet> bridges;
  int port = 0;
  bool listening = false;
};

// What the server is asked to listen on: its loopback address unless the user named one.
std::string remoteBindAddress(const std::string& address) {
  if (address.empty()) {
    return "localhost";
  }
  return address == "*" ? "" : address;
}

}  // namespace

util::Result<std::unique_ptr<ForwardRunner>> StartForward(
    const model::Forward& forward, std::shared_ptr<ssh::Connection> connection,
    std::function<void()> onChange) {
  if (forward.Kind == model::ForwardKind::Remote) {
    auto runner =
        std::make_unique<RemoteListener>(connection, remoteBindAddress(forward.BindAddress),
                                         std::make_shared<BridgeSet>(std::move(onChange)));
    // On failure the runner is destroyed here with nothing to cancel, as its listening flag is
    // still false.
    if (auto listening = runner->Listen(forward.BindPort, forward); !listening) {
      return util::Fail("服务器拒绝监听端口 " + std::to_string(forward.BindPort),
                        listening.error());
    }
    return runner;
  }
  auto socket = platform::ListenTcp(forward.BindAddress, forward.BindPort);
  if (!socket) {
    return util::Fail(listenFailure(forward, socket.error()));
  }
  // Only the chosen branch is evaluated, so the connection is moved once.
  ForwardBridge::Setup setup = forward.Kind == model::ForwardKind::Dynamic
                                   ? SocksSetup(std::move(connection))
                                   : directSetup(std::move(connection), forward);
  return std::make_unique<LocalListener>(*socket, std::move(setup), std::move(onChange));
}

}  // namespace corvane::session
