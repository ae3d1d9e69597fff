/*
 * Runs many SFTP requests at once over one channel: Send files a promise under a new id, and the
 * reader thread uses the id in each reply to find and fulfil that promise. Whoever removes an
 * entry from the pending map under the mutex settles that request, so a reply, a timeout and a
 * lost connection cannot each answer it. Start completes the version exchange first, because later
 * steps depend on the extensions it brings. An empty read or a malformed packet ends the reader,
 * fails what is waiting and makes later sends fail at once.
 */
#include "core/sftp/session.h"

#include <libssh/libssh.h>
#include <pthread.h>

#include <algorithm>
#include <array>

namespace corvane::sftp {
namespace {

using namespace protocol;

const char* codeName(uint32_t code) {
  static constexpr std::array<const char*, 9> names = {"SSH_FX_OK",
                                                       "SSH_FX_EOF",
                                                       "SSH_FX_NO_SUCH_FILE",
                                                       "SSH_FX_PERMISSION_DENIED",
                                                       "SSH_FX_FAILURE",
                                                       "SSH_FX_BAD_MESSAGE",
                                                       "SSH_FX_NO_CONNECTION",
                                                       "SSH_FX_CONNECTION_LOST",
                                                       "SSH_FX_OP_UNSUPPORTED"};
  // The code comes from the server, so one past the table, such as 9, gets the fallback name
  // instead of an out-of-range read.
  return code < names.size() ? names[code] : "SSH_FX_UNKNOWN";
}

}  // namespace

util::Error StatusError(const StatusReply& status) {
  // An empty message with code 4 reads "sftp: request failed (SSH_FX_FAILURE)".
  std::string text = status.message.empty() ? "request failed" : status.message;
  return util::Error("sftp: " + text + " (" + codeName(status.code) + ")",
                     status.code == PermissionDenied ? util::ErrorKind::PermissionDenied
                                                     : util::ErrorKind::Generic);
}

util::Status ExpectOk(const Session::Reply& reply) {
  if (!reply) {
    return std::unexpected(reply.error());
  }
  if (reply->type != Status) {
    return util::Fail("sftp: unexpected reply type " + std::to_string(reply->type));
  }
  auto status = ParseStatus(reply->body);
  if (!status) {
    return util::Fail("sftp: malformed status reply");
  }
  if (status->code != Ok) {
    return std::unexpected(StatusError(*status));
  }
  return {};
}

Session::Session(std::shared_ptr<ssh::Channel> channel, std::chrono::milliseconds requestTimeout)
    : channel(std::move(channel)), requestTimeout(requestTimeout) {}

Session::Pending::Pending(std::shared_ptr<Session> session, uint32_t id, std::future<Reply> reply)
    : session(std::move(session)), id(id), sentAt(Clock::now()), reply(std::move(reply)) {}

Session::Pending& Session::Pending::operator=(Pending&& other) noexcept {
  if (this != &other) {
    // The request held until now leaves its session's map first, or its entry would stay there
    // with nobody to collect it.
    forget();
    session = std::move(other.session);
    id = other.id;
    sentAt = other.sentAt;
    reply = std::move(other.reply);
  }
  return *this;
}

Session::Pending::~Pending() {
  forget();
}

void Session::Pending::forget() {
  // The session pointer marks an uncollected request; a default, moved-from or collected Pending
  // has none and forgets nothing.
  if (session) {
    session->forget(id);
    session.reset();
  }
}

Session::Reply Session::Pending::get() {
  if (!session) {
    return util::Fail("sftp: the reply was already taken");
  }
  // Moving the session out makes a second get fail and spares the destructor another forget, while
  // the local owner keeps the session alive during the wait.
  auto owner = std::move(session);
  // Each wait ends when the server has been silent for the whole limit, unless it spoke meanwhile.
  for (auto until = owner->giveUpAt(sentAt);; until = owner->giveUpAt(sentAt)) {
    if (reply.wait_until(until) == std::future_status::ready) {
      return reply.get();
    }
    // With a 15 s limit, a request sent at 0 s first waits until 15 s; if the server sent
    // something at 10 s, the limit is now 25 s and the loop waits again.
    if (Clock::now() >= owner->giveUpAt(sentAt)) {
      break;
    }
  }
  // False means the reader or a failure already took the entry, so an answer is set or about to
  // be.
  if (!owner->forget(id)) {
    return reply.get();  // answered while it was being given up
  }
  return std::unexpected(owner->timedOut());
}

Session::Clock::time_point Session::giveUpAt(Clock::time_point sentAt) const {
  Clock::time_point heard{Clock::duration(lastHeard.load(std::memory_order_relaxed))};
  // The later time counts, so a request sent after a long idle spell still gets its full limit.
  return std::max(sentAt, heard) + requestTimeout;
}

bool Session::forget(uint32_t id) {
  std::lock_guard lock(mu);
  return pending.erase(id) > 0;
}

util::Error Session::timedOut() const {
  auto ms = requestTimeout.count();
  // 15000 ms reads "15 s", 1500 ms stays "1500 ms".
  std::string limit =
      ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
  return util::Error("sftp: no reply from the server within " + limit);
}

Session::~Session() {
  // Closing comes before the join because the reader blocks in Read until the channel ends.
  Close();
  if (reader.joinable()) {
    reader.join();
  }
}

util::Result<std::shared_ptr<Session>> Session::Start(
    const std::shared_ptr<ssh::Connection>& connection, std::chrono::milliseconds timeout) {
  auto channel = connection->OpenSessionChannel(timeout);
  if (!channel) {
    return std::unexpected(channel.error());
  }
  auto subsystem = connection->OnChannel(
      *channel, [](ssh_channel ch) { return ssh_channel_request_subsystem(ch, "sftp"); }, timeout);
  // No Session owns the channel yet, so a refused subsystem has to close it here.
  if (!subsystem) {
    (*channel)->Close();
    return std::unexpected(subsystem.error());
  }
  std::shared_ptr<Session> session(new Session(std::move(*channel), timeout));
  std::future<Reply> versionReply;
  {
    std::lock_guard lock(session->mu);
    // The promise must exist before the reader starts, or a version reply or an early failure
    // would find nobody to tell.
    versionReply = session->version.emplace().get_future();
  }
  // The thread gets a raw pointer, as a shared one would keep the session from being destroyed
  // while the reader runs; the destructor joins the thread before the members go.
  session->reader = std::thread([raw = session.get()] {
    ::pthread_setname_np(::pthread_self(), "sftp-reader");
    raw->readLoop();
  });
  if (auto sent = session->channel->Write(PacketWriter(Init).U32(kVersion).Finish()); !sent) {
    return std::unexpected(sent.error());
  }
  if (versionReply.wait_for(timeout) != std::future_status::ready) {
    return util::Fail("sftp: the server did not answer the version exchange");
  }
  auto reply = versionReply.get();
  if (!reply) {
    return std::unexpected(reply.error());
  }
  // In a Version reply the id field carries the server's protocol version.
  if (reply->id != kVersion) {
    return util::Fail("sftp: unsupported protocol version " + std::to_string(reply->id));
  }
  session->extensions = ParseExtensions(reply->body).value_or(std::vector<Extension>{});
  // This needs the parsed extensions, and a session already held by a shared_ptr, since Send calls
  // shared_from_this.
  session->learnLimits();
  return session;
}

void Session::learnLimits() {
  auto start = Clock::now();
  if (!HasExtension("limits@openssh.com")) {
    (void)Call(Realpath, [](PacketWriter& w) { w.String("."); });
    // The call's result is ignored, so an error is timed just like an answer.
    roundTrip = Clock::now() - start;
    return;
  }
  auto answer = SendExtended("limits@openssh.com", nullptr).get();
  roundTrip = Clock::now() - start;
  if (answer && answer->type == ExtendedReply) {
    limits = ParseLimits(answer->body).value_or(protocol::Limits{});
  }
}

bool Session::HasExtension(std::string_view name) const {
  for (const auto& e : extensions) {
    if (e.name == name) {
      return true;
    }
  }
  return false;
}

Session::Pending Session::Send(Type type, const Fields& fields) {
  std::promise<Reply> promise;
  std::future<Reply> future = promise.get_future();
  uint32_t id = 0;
  {
    std::lock_guard lock(mu);
    // Checked under the same lock that files the request; otherwise one could enter the map just
    // after failAll emptied it and wait out its whole limit.
    if (broken) {
      promise.set_value(std::unexpected(*broken));
      return Pending(shared_from_this(), id, std::move(future));
    }
    id = nextId++;
    // Filed before it is written, since the reply can arrive before Write returns and dispatch
    // drops ids it does not know.
    pending.emplace(id, std::move(promise));
  }
  Pending request(shared_from_this(), id, std::move(future));
  PacketWriter writer(type);
  writer.U32(id);
  if (fields) {
    fields(writer);
  }
  if (auto sent = channel->Write(writer.Finish(), Clock::now() + requestTimeout); !sent) {
    util::Error reason = sent.error().Is(util::ErrorKind::EndOfStream)
                             ? util::Error("sftp: connection lost")
                             : timedOut();
    std::lock_guard lock(mu);
    // The reader may have settled this request while the write was failing, and setting a promise
    // twice throws.
    if (auto it = pending.find(id); it != pending.end()) {
      it->second.set_value(std::unexpected(std::move(reason)));
      pending.erase(it);
    }
  }
  return request;
}

Session::Pending Session::SendExtended(std::string_view name, const Fields& fields) {
  return Send(Extended, [&](PacketWriter& w) {
    w.String(name);
    if (fields) {
      fields(w);
    }
  });
}

void Session::Close() {
  channel->Close();
}

void Session::readLoop() {
  Framer framer;
  std::string buf(64 << 10, '\0');
  for (;;) {
    size_t n = channel->Read(buf.data(), buf.size());
    if (n == 0) {
      failAll(util::Error("sftp: connection lost"));
      return;
    }
    // Any bytes count, even part of a packet or another request's reply, so a long transfer does
    // not time out the requests queued behind it.
    lastHeard.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    framer.Append(std::string_view(buf.data(), n));
    bool broken = false;
    while (auto payload = framer.Next(broken)) {
      dispatch(*payload);
    }
    if (broken) {
      // Reading cannot resume after a malformed packet; setting the reason before closing lets
      // later sends report it instead of a lost connection.
      failAll(util::Error("sftp: malformed packet from the server"));
      channel->Close();
      return;
    }
  }
}

void Session::dispatch(const std::string& payload) {
  auto reply = ParseReply(payload);
  if (!reply) {
    return;  // too short to name a request: nobody waits for it
  }
  std::lock_guard lock(mu);
  if (reply->type == Version) {
    // The promise is used once, so a repeated Version packet is ignored.
    if (version) {
      version->set_value(std::move(*reply));
      version.reset();
    }
    return;
  }
  if (auto it = pending.find(reply->id); it != pending.end()) {
    it->second.set_value(std::move(*reply));
    pending.erase(it);
  }
}

void Session::failAll(const util::Error& reason) {
  std::unordered_map<uint32_t, std::promise<Reply>> waiting;
  std::optional<std::promise<Reply>> versionWaiting;
  {
    std::lock_guard lock(mu);
    // Set in the same locked step that empties the map, so no request can slip in between; the
    // promises are then fulfilled without holding the lock.
    broken = reason;
    waiting.swap(pending);
    versionWaiting.swap(version);
  }
  for (auto& [id, promise] : waiting) {
    promise.set_value(std::unexpected(reason));
  }
  if (versionWaiting) {
    versionWaiting->set_value(std::unexpected(reason));
  }
}

}  // namespace corvane::sftp
