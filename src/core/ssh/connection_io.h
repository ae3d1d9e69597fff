#pragma once

#include <libssh/libssh.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/ssh/channel.h"
#include "core/util/error.h"
#include "platform/wakeup.h"

namespace corvane::ssh {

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
  Connection(ssh_session session, int socket, std::chrono::milliseconds keepAliveInterval);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Opens a session channel; fails when the server refuses or does not answer within `limit`.
  util::Result<std::shared_ptr<Channel>> OpenSessionChannel(std::chrono::milliseconds limit);

  // Runs `call` on the I/O thread against the channel, again and again while it answers
  // SSH_AGAIN, and reports its outcome with libssh's error text.
  util::Status OnChannel(const std::shared_ptr<Channel>& channel,
                         std::function<int(ssh_channel)> call, std::chrono::milliseconds limit);

  // Disconnects and stops the I/O thread; every channel ends. Safe to call more than once.
  void Shutdown();
  // Asks the I/O thread to end the connection and returns at once: every call waiting on it
  // fails soon and every channel ends. Shutdown still joins the thread. Safe from any thread.
  void Abort();

 private:
  struct Op {
    std::function<int()> attempt;
    std::promise<util::Status> done;
    Clock::time_point deadline;
  };

  util::Status run(std::function<int()> attempt, std::chrono::milliseconds limit);
  void loop();
  void runOps();
  void pumpChannels();
  void keepAlive(Clock::time_point now);
  int pollTimeoutMs(Clock::time_point now);
  void failEverything(const std::string& reason);
  bool alive() const;

  ssh_session session;
  int socket;
  bool socketStillOurs = true;  // written by the I/O thread as it ends, read after joining it
  std::shared_ptr<platform::Wakeup> wake = std::make_shared<platform::Wakeup>();
  std::chrono::milliseconds keepAliveInterval;
  Clock::time_point nextKeepAlive;

  std::mutex mu;  // guards ops, newChannels and stopping
  std::vector<std::shared_ptr<Op>> ops;
  std::vector<std::shared_ptr<Channel>> newChannels;
  bool stopping = false;
  bool finished = false;

  std::vector<std::shared_ptr<Channel>> channels;  // I/O thread only
  std::vector<char> receiveBuffer;                 // I/O thread only
  std::once_flag shutdownOnce;
  std::thread io;
};

}  // namespace corvane::ssh
