#pragma once

#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/ssh/channel.h"
#include "core/util/error.h"
#include "platform/link_watch.h"
#include "platform/wakeup.h"

namespace corvane::ssh {

// When a connection counts its peer as gone. Anything the server sends counts as an answer,
// even a refusal of the keep-alive request, which some servers send.
struct Liveness {
  // A keep-alive request goes out after this long without hearing from the server...
  std::chrono::milliseconds probeAfterSilence{5000};
  // ...and the link is dead once the server has been silent this long.
  std::chrono::milliseconds deadAfterSilence{20000};
  // After the machine slept or its network changed, the server has this long to answer.
  std::chrono::milliseconds answerAfterWake{5000};
};

// Whether libssh still holds the socket it was handed: it closes the socket itself when the peer
// ends the connection or the connection fails, and closing it again would close whatever the
// process opened since under the same number. Ask before ssh_disconnect, which forgets a handed
// socket without closing it.
bool SocketStillOpen(ssh_session session, int socket);

// Owns an authenticated libssh session and the one thread that calls libssh for it from then
// on. That thread polls the socket and a wake-up fd, moves bytes between libssh and each
// channel's queues, runs the calls other threads queue for it, and sends the keep-alive.
// Other threads wait on futures, never on libssh and never while holding a lock of ours.
class Connection {
 public:
  using Clock = std::chrono::steady_clock;

  // Takes over the session and its socket, which it closes at the end.
  Connection(ssh_session session, int socket, Liveness liveness);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Opens a session channel; fails when the server refuses or does not answer within `limit`.
  util::Result<std::shared_ptr<Channel>> OpenSessionChannel(std::chrono::milliseconds limit);

  // Opens a channel to `host`:`port` as the server dials it (a local or dynamic forward's
  // connection); `origin` is the address and port of the local peer, for the server's log.
  util::Result<std::shared_ptr<Channel>> OpenDirectTcpip(const std::string& host, int port,
                                                         const std::string& originHost,
                                                         int originPort,
                                                         std::chrono::milliseconds limit);

  // Receives each connection the server forwards from a remote port, on the I/O thread, which
  // it must not hold up.
  using ForwardedConnection = std::function<void(std::shared_ptr<Channel>)>;
  // Asks the server to listen on `address`:`port` and forward what connects there. Port 0 (a
  // port of the server's choosing) is refused: libssh reads the chosen port from whatever packet
  // it handled last, which without blocking is seldom the answer.
  util::Status ListenRemote(const std::string& address, int port, ForwardedConnection onConnection,
                            std::chrono::milliseconds limit);
  // Stops a remote listener; connections already forwarded go on.
  util::Status CancelRemote(const std::string& address, int boundPort,
                            std::chrono::milliseconds limit);

  // Serves the server's requests for the user's agent (agent forwarding): each is a channel
  // handed to `onChannel` on the I/O thread, which it must not hold up.
  util::Status ServeAgent(ForwardedConnection onChannel, std::chrono::milliseconds limit);

  // Runs `call` on the I/O thread against the channel, again and again while it answers
  // SSH_AGAIN, and reports its outcome with libssh's error text.
  util::Status OnChannel(const std::shared_ptr<Channel>& channel,
                         std::function<int(ssh_channel)> call, std::chrono::milliseconds limit);

  // Disconnects and stops the I/O thread; every channel ends. Safe to call more than once.
  void Shutdown();
  // Asks the I/O thread to end the connection and returns at once: every call waiting on it
  // fails soon and every channel ends. Shutdown still joins the thread. Safe from any thread.
  void Abort();
  // The connection ended without being asked to: the server went away or stopped answering.
  bool Lost() const { return lost.load(); }
  // Waits up to `limit` for the connection to end; true when it ended and was lost. A channel
  // may see its end a moment before the connection has settled why it ended.
  bool EndsLost(std::chrono::milliseconds limit) const;

 private:
  struct Op {
    std::function<int()> attempt;
    std::promise<util::Status> done;
    Clock::time_point deadline;
  };

  util::Status run(std::function<int()> attempt, std::chrono::milliseconds limit);
  util::Result<std::shared_ptr<Channel>> openChannel(Channel::Carries carries,
                                                     std::function<int(ssh_channel)> open,
                                                     std::chrono::milliseconds limit);
  // Runs a global request of ours. libssh tracks one global request at a time and the
  // keep-alive is one too, so an outstanding keep-alive is reaped first and no keep-alive goes
  // out until ours is answered.
  util::Status globalRequest(std::function<int()> request, std::chrono::milliseconds limit);
  void acceptForwarded();
  static ssh_channel agentChannelRequested(ssh_session s, void* self);
  void loop();
  void runOps();
  void pumpChannels();
  // Notes what was heard from the server and whether the machine slept or its network changed.
  void listen(Clock::time_point now);
  bool silentTooLong(Clock::time_point now) const;
  // The connection ended, by the peer's doing unless we were stopping it.
  void noteLoss();
  void keepAlive(Clock::time_point now);
  int pollTimeoutMs(Clock::time_point now);
  void failEverything(const std::string& reason);
  bool alive() const;

  ssh_session session;
  int socket;
  bool socketStillOurs = true;  // written by the I/O thread as it ends, read after joining it
  std::shared_ptr<platform::Wakeup> wake = std::make_shared<platform::Wakeup>();
  Liveness liveness;
  // I/O thread only: the bytes libssh counts as received, when they last grew, the next
  // keep-alive, the sleep already accounted for and the network's changes.
  ssh_counter_struct socketCounter{};
  ssh_counter_struct packetCounter{};
  std::uint64_t bytesHeard = 0;
  Clock::time_point heardAt;
  Clock::time_point nextKeepAlive;
  std::chrono::nanoseconds asleepSeen;
  struct NetworkEvents {
    platform::NetworkWatch watch;
    bool changed = false;
  } network;
  std::atomic<bool> lost = false;
  std::promise<void> endedPromise;  // set by the I/O thread once `lost` is settled
  std::shared_future<void> ended = endedPromise.get_future().share();

  std::mutex mu;  // guards ops, newChannels, remoteListeners, agentChannels and stopping
  std::vector<std::shared_ptr<Op>> ops;
  std::vector<std::shared_ptr<Channel>> newChannels;
  bool stopping = false;
  bool finished = false;
  std::map<int, ForwardedConnection> remoteListeners;  // by the port the server listens on
  ForwardedConnection agentChannels;                   // under mu: see ServeAgent
  ssh_callbacks_struct callbacks{};                    // I/O thread only, once set
  std::atomic<bool> ownGlobalRequest = false;  // one of ours is out: no keep-alive meanwhile
  bool keepAliveOutstanding = false;  // I/O thread only: libssh may hold a keep-alive's request

  std::vector<std::shared_ptr<Channel>> channels;  // I/O thread only
  std::vector<char> receiveBuffer;                 // I/O thread only
  std::once_flag shutdownOnce;
  std::thread io;
};

}  // namespace corvane::ssh
