#include "core/ssh/connection_io.h"

#include <libssh/server.h>  // ssh_send_keepalive is declared here, though clients use it too
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace corvane::ssh {
namespace {

const char* kConnectionClosed = "SSH 连接已关闭";
const char* kServerSilent = "服务器长时间无响应，连接已断开";
// A jump of the sleep clock smaller than this is the clocks' own drift, not a sleep.
constexpr auto kSleepNoticed = std::chrono::seconds(2);
constexpr auto kSleepCheckEvery = std::chrono::seconds(5);
constexpr size_t kReceiveWindow = 4 << 20;

int drainWakeup(socket_t, int, void* userdata) {
  static_cast<platform::Wakeup*>(userdata)->Drain();
  return 0;
}

template <class Events>
int drainNetwork(socket_t, int, void* userdata) {
  auto* events = static_cast<Events*>(userdata);
  events->changed = events->watch.Drain() || events->changed;
  return 0;
}

}  // namespace

bool SocketStillOpen(ssh_session session, int socket) {
  return ssh_get_fd(session) == socket;
}

Connection::Connection(ssh_session session, int socket, Liveness liveness)
    : session(session),
      socket(socket),
      liveness(liveness),
      heardAt(Clock::now()),
      nextKeepAlive(heardAt + liveness.probeAfterSilence),
      asleepSeen(platform::TimeAsleep()) {
  ssh_set_blocking(session, 0);
  ssh_set_counters(session, &socketCounter, &packetCounter);
  io = std::thread([this] {
    ::pthread_setname_np(::pthread_self(), "ssh-io");  // not the name of the thread that dialled
    loop();
  });
}

Connection::~Connection() {
  Shutdown();
  ssh_free(session);
  if (socketStillOurs) {
    ::close(socket);
  }
}

void Connection::Shutdown() {
  std::call_once(shutdownOnce, [this] {
    Abort();
    io.join();
  });
}

void Connection::Abort() {
  {
    std::lock_guard lock(mu);
    stopping = true;
  }
  wake->Signal();
}

bool Connection::alive() const {
  return ssh_is_connected(session) != 0 &&
         (ssh_get_status(session) & (SSH_CLOSED | SSH_CLOSED_ERROR)) == 0;
}

util::Status Connection::run(std::function<int()> attempt, std::chrono::milliseconds limit) {
  auto op = std::make_shared<Op>();
  op->attempt = std::move(attempt);
  op->deadline = Clock::now() + limit;
  auto done = op->done.get_future();
  {
    std::lock_guard lock(mu);
    if (stopping || finished) {
      return util::Fail(kConnectionClosed);
    }
    ops.push_back(op);
  }
  wake->Signal();
  return done.get();
}

util::Result<std::shared_ptr<Channel>> Connection::OpenSessionChannel(
    std::chrono::milliseconds limit) {
  return openChannel(Channel::Carries::Program, ssh_channel_open_session, limit);
}

util::Result<std::shared_ptr<Channel>> Connection::OpenDirectTcpip(
    const std::string& host, int port, const std::string& originHost, int originPort,
    std::chrono::milliseconds limit) {
  return openChannel(
      Channel::Carries::Stream,
      [host, port, originHost, originPort](ssh_channel channel) {
        return ssh_channel_open_forward(channel, host.c_str(), port, originHost.c_str(),
                                        originPort);
      },
      limit);
}

util::Result<std::shared_ptr<Channel>> Connection::openChannel(Channel::Carries carries,
                                                               std::function<int(ssh_channel)> open,
                                                               std::chrono::milliseconds limit) {
  auto channel = std::make_shared<Channel>(wake, carries);
  auto opened = run(
      [this, channel, open = std::move(open)] {
        if (channel->handle == nullptr) {
          ssh_channel created = ssh_channel_new(session);
          if (created == nullptr) {
            return SSH_ERROR;
          }
          channel->attach(created);
        }
        int rc = open(channel->handle);
        if (rc == SSH_OK) {
          channels.push_back(channel);
        }
        return rc;
      },
      limit);
  if (!opened) {
    channel->Close();
    std::lock_guard lock(mu);
    newChannels.push_back(channel);  // the I/O thread frees its half-open handle
    return std::unexpected(opened.error());
  }
  return channel;
}

util::Status Connection::ListenRemote(const std::string& address, int port,
                                      ForwardedConnection onConnection,
                                      std::chrono::milliseconds limit) {
  if (port <= 0) {
    return util::Fail("远程转发需要指定端口");
  }
  // Taken before asking: the server may forward a connection before its answer is read.
  {
    std::lock_guard lock(mu);
    remoteListeners[port] = std::move(onConnection);
  }
  auto listening = globalRequest(
      [this, address, port] {
        return ssh_channel_listen_forward(session, address.c_str(), port, nullptr);
      },
      limit);
  if (!listening) {
    std::lock_guard lock(mu);
    remoteListeners.erase(port);
  }
  return listening;
}

util::Status Connection::CancelRemote(const std::string& address, int boundPort,
                                      std::chrono::milliseconds limit) {
  {
    std::lock_guard lock(mu);
    remoteListeners.erase(boundPort);
  }
  return globalRequest(
      [this, address, boundPort] {
        return ssh_channel_cancel_forward(session, address.c_str(), boundPort);
      },
      limit);
}

util::Status Connection::globalRequest(std::function<int()> request,
                                       std::chrono::milliseconds limit) {
  auto outcome = run(
      [this, request = std::move(request)] {
        if (keepAliveOutstanding) {
          // libssh hands the keep-alive's answer to the next global request, which waits for it
          // without sending anything of its own: this call only reaps it.
          if (request() == SSH_AGAIN) {
            return SSH_AGAIN;
          }
          keepAliveOutstanding = false;
        }
        ownGlobalRequest = true;
        const int rc = request();
        if (rc != SSH_AGAIN) {
          ownGlobalRequest = false;
        }
        return rc;
      },
      limit);
  // Given up on while unanswered: the next keep-alive takes the answer for its own.
  ownGlobalRequest = false;
  return outcome;
}

util::Status Connection::ServeAgent(ForwardedConnection onChannel,
                                    std::chrono::milliseconds limit) {
  {
    std::lock_guard lock(mu);
    agentChannels = std::move(onChannel);
  }
  return run(
      [this] {
        ssh_callbacks_init(&callbacks);
        callbacks.userdata = this;
        callbacks.channel_open_request_auth_agent_function = &Connection::agentChannelRequested;
        return ssh_set_callbacks(session, &callbacks);
      },
      limit);
}

// libssh asks while it reads the server's request, on the I/O thread, and accepts the channel
// returned; none refuses the request.
ssh_channel Connection::agentChannelRequested(ssh_session s, void* self) {
  auto* connection = static_cast<Connection*>(self);
  ForwardedConnection handler;
  {
    std::lock_guard lock(connection->mu);
    handler = connection->agentChannels;
  }
  ssh_channel opened = handler ? ssh_channel_new(s) : nullptr;
  if (opened == nullptr) {
    return nullptr;
  }
  auto channel = std::make_shared<Channel>(connection->wake, Channel::Carries::Stream);
  channel->attach(opened);
  {
    // Not `channels`: this runs while they are being pumped.
    std::lock_guard lock(connection->mu);
    connection->newChannels.push_back(channel);
  }
  handler(std::move(channel));
  return opened;
}

// Each connection the server forwards waits, as a channel-open message, until it is taken;
// one for a port no longer listened on is closed at once. Not on a connection that ended: a
// search that finds nothing overwrites libssh's error, which tells why it ended.
void Connection::acceptForwarded() {
  if (!alive()) {
    return;
  }
  {
    std::lock_guard lock(mu);
    if (remoteListeners.empty()) {
      return;
    }
  }
  for (;;) {
    int port = 0;
    ssh_channel accepted = ssh_channel_open_forward_port(session, 0, &port, nullptr, nullptr);
    if (accepted == nullptr) {
      return;
    }
    ForwardedConnection handler;
    {
      std::lock_guard lock(mu);
      if (auto found = remoteListeners.find(port); found != remoteListeners.end()) {
        handler = found->second;
      }
    }
    if (!handler) {
      ssh_channel_close(accepted);
      ssh_channel_free(accepted);
      continue;
    }
    auto channel = std::make_shared<Channel>(wake, Channel::Carries::Stream);
    channel->attach(accepted);
    channels.push_back(channel);
    handler(std::move(channel));
  }
}

util::Status Connection::OnChannel(const std::shared_ptr<Channel>& channel,
                                   std::function<int(ssh_channel)> call,
                                   std::chrono::milliseconds limit) {
  return run(
      [channel, call = std::move(call)] {
        return channel->handle != nullptr ? call(channel->handle) : SSH_ERROR;
      },
      limit);
}

void Connection::loop() {
  receiveBuffer.resize(kReceiveWindow);
  ssh_event event = ssh_event_new();
  ssh_event_add_session(event, session);
  ssh_event_add_fd(event, wake->Fd(), POLLIN, drainWakeup, wake.get());
  if (network.watch.Fd() >= 0) {
    ssh_event_add_fd(event, network.watch.Fd(), POLLIN, drainNetwork<NetworkEvents>, &network);
  }
  bool silent = false;
  for (;;) {
    wake->Consume();
    {
      std::lock_guard lock(mu);
      if (stopping) {
        break;
      }
      channels.insert(channels.end(), newChannels.begin(), newChannels.end());
      newChannels.clear();
    }
    runOps();
    acceptForwarded();
    pumpChannels();
    if (!alive()) {
      break;
    }
    const auto now = Clock::now();
    listen(now);
    if (silentTooLong(now)) {
      silent = true;
      break;
    }
    keepAlive(now);
    ssh_event_dopoll(event, wake->Pending() ? 0 : pollTimeoutMs(now));
    if (!alive()) {
      noteLoss();  // before the next pump lets the channels see their end
    }
  }
  if (network.watch.Fd() >= 0) {
    ssh_event_remove_fd(event, network.watch.Fd());
  }
  ssh_event_remove_fd(event, wake->Fd());
  ssh_event_remove_session(event, session);
  ssh_event_free(event);
  noteLoss();
  endedPromise.set_value();
  failEverything(silent ? kServerSilent : alive() ? kConnectionClosed : ssh_get_error(session));
  // Asked before the disconnect, which forgets a handed socket without closing it.
  socketStillOurs = SocketStillOpen(session, socket);
  ssh_disconnect(session);
}

void Connection::runOps() {
  std::vector<std::shared_ptr<Op>> pending;
  {
    std::lock_guard lock(mu);
    pending = ops;
  }
  auto now = Clock::now();
  std::vector<std::shared_ptr<Op>> settled;
  for (const auto& op : pending) {
    int rc = op->attempt();
    if (rc == SSH_AGAIN && now < op->deadline) {
      continue;
    }
    if (rc == SSH_OK) {
      op->done.set_value({});
    } else if (rc == SSH_AGAIN) {
      op->done.set_value(util::Fail("等待服务器响应超时"));
    } else {
      op->done.set_value(util::Fail(ssh_get_error(session)));
    }
    settled.push_back(op);
  }
  std::lock_guard lock(mu);
  std::erase_if(ops, [&](const auto& op) { return std::ranges::count(settled, op) > 0; });
}

void Connection::pumpChannels() {
  std::erase_if(channels,
                [this](const auto& channel) { return !channel->pump(session, receiveBuffer); });
}

bool Connection::EndsLost(std::chrono::milliseconds limit) const {
  const std::shared_future<void> end = ended;  // a copy of its own for this thread
  return end.wait_for(limit) == std::future_status::ready && lost.load();
}

void Connection::noteLoss() {
  std::lock_guard lock(mu);
  lost = lost || !stopping;
}

void Connection::listen(Clock::time_point now) {
  if (socketCounter.in_bytes != bytesHeard) {
    bytesHeard = socketCounter.in_bytes;
    heardAt = now;
  }
  const auto asleep = platform::TimeAsleep();
  const bool slept = asleep - std::exchange(asleepSeen, asleep) > kSleepNoticed;
  if (slept || std::exchange(network.changed, false)) {
    // Ask at once, and give the server only a short while to show it is still there.
    heardAt = std::min(heardAt, now - liveness.deadAfterSilence + liveness.answerAfterWake);
    nextKeepAlive = now;
  }
}

bool Connection::silentTooLong(Clock::time_point now) const {
  return now - heardAt >= liveness.deadAfterSilence;
}

// libssh keeps one global request outstanding and reaps its answer only inside a later call,
// so each tick makes two calls: the first reaps the previous answer (or, when nothing was
// outstanding, sends), the second sends (or finds the fresh request still pending). Every tick
// therefore sends, never while an earlier request is unanswered, and never blocks the I/O
// thread. On a very fast link the first call may send and reap at once, and the tick then
// sends a second, already answered request: harmless.
void Connection::keepAlive(Clock::time_point now) {
  if (now < std::max(nextKeepAlive, heardAt + liveness.probeAfterSilence) || ownGlobalRequest) {
    return;
  }
  ssh_send_keepalive(session);
  ssh_send_keepalive(session);
  keepAliveOutstanding = true;
  nextKeepAlive = now + liveness.probeAfterSilence;
}

// Wakes for the next keep-alive or the silence that ends the link, and at least every few
// seconds: the monotonic clock a poll waits on stands still while the machine sleeps, so a
// sleep is noticed within that long of waking.
int Connection::pollTimeoutMs(Clock::time_point now) {
  auto until = std::min({std::max(nextKeepAlive, heardAt + liveness.probeAfterSilence),
                         heardAt + liveness.deadAfterSilence, now + kSleepCheckEvery});
  {
    std::lock_guard lock(mu);
    for (const auto& op : ops) {
      until = std::min(until, op->deadline);
    }
  }
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
  return static_cast<int>(std::max<long long>(ms, 0));
}

void Connection::failEverything(const std::string& reason) {
  std::vector<std::shared_ptr<Op>> pending;
  {
    std::lock_guard lock(mu);
    finished = true;
    pending.swap(ops);
    channels.insert(channels.end(), newChannels.begin(), newChannels.end());
    newChannels.clear();
  }
  for (const auto& op : pending) {
    op->done.set_value(util::Fail(reason.empty() ? kConnectionClosed : reason));
  }
  for (const auto& channel : channels) {
    channel->Close();
    channel->pump(session, receiveBuffer);
  }
  channels.clear();
}

}  // namespace corvane::ssh
