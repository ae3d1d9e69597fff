#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/sftp/protocol.h"
#include "core/ssh/channel.h"
#include "core/ssh/connection_io.h"
#include "core/util/error.h"

namespace corvane::sftp {

// How long a request waits while the server says nothing at all, unless told otherwise.
inline constexpr std::chrono::seconds kRequestTimeout{15};

// One SFTP session on a channel of an SSH connection, with many requests in flight: each
// request gets an id and a future, and a reader thread hands every reply to the future waiting
// for it. Any thread may send.
class Session : public std::enable_shared_from_this<Session> {
 public:
  using Clock = std::chrono::steady_clock;
  using Reply = util::Result<protocol::Reply>;
  using Fields = std::function<void(protocol::PacketWriter&)>;

  // The answer to one request, to be collected once. A request fails once the server has said
  // nothing for the session's time limit since it was sent; its reply, should it come later, is
  // dropped, so it can never be taken for the answer to another request. A request dropped
  // unanswered is forgotten the same way.
  class Pending {
   public:
    Pending() = default;
    Pending(Pending&& other) noexcept = default;
    Pending& operator=(Pending&& other) noexcept;
    ~Pending();

    Reply get();

   private:
    friend class Session;
    Pending(std::shared_ptr<Session> session, uint32_t id, std::future<Reply> reply);
    void forget();

    std::shared_ptr<Session> session;
    uint32_t id = 0;
    Clock::time_point sentAt;
    std::future<Reply> reply;
  };

  // Opens the "sftp" subsystem and exchanges versions; `timeout` bounds the channel set-up and
  // is the time limit of every request.
  static util::Result<std::shared_ptr<Session>> Start(
      const std::shared_ptr<ssh::Connection>& connection, std::chrono::milliseconds timeout);

  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Sends one request; `fields` writes what follows the request id.
  Pending Send(protocol::Type type, const Fields& fields);
  Reply Call(protocol::Type type, const Fields& fields) { return Send(type, fields).get(); }
  // An extension request ("name@openssh.com") with its own fields.
  Pending SendExtended(std::string_view name, const Fields& fields);

  bool HasExtension(std::string_view name) const;
  const protocol::Limits& Limits() const { return limits; }
  // How long one small request took to be answered while the session was new and idle.
  Clock::duration RoundTrip() const { return roundTrip; }

  // Ends the channel; requests still waiting fail. Safe to call more than once.
  void Close();

 private:
  Session(std::shared_ptr<ssh::Channel> channel, std::chrono::milliseconds requestTimeout);
  // Asks for the server's limits (or, without that extension, the working directory) and times
  // the answer, which is then the round trip of the link.
  void learnLimits();
  void readLoop();
  void dispatch(const std::string& payload);
  void failAll(const util::Error& reason);
  // When a request sent at `sentAt` gives up, counting from the last thing the server said.
  Clock::time_point giveUpAt(Clock::time_point sentAt) const;
  // Drops a request nobody waits for any more; false when its reply has already been handed over.
  bool forget(uint32_t id);
  util::Error timedOut() const;

  std::shared_ptr<ssh::Channel> channel;
  std::chrono::milliseconds requestTimeout;
  std::vector<protocol::Extension> extensions;
  protocol::Limits limits;
  Clock::duration roundTrip{};
  std::atomic<Clock::rep> lastHeard{0};  // when the server last sent anything

  std::mutex mu;  // guards everything below
  uint32_t nextId = 1;
  std::unordered_map<uint32_t, std::promise<Reply>> pending;
  std::optional<std::promise<Reply>> version;
  std::optional<util::Error> broken;

  std::thread reader;
};

// The text of a STATUS reply as an error: "sftp: No such file (SSH_FX_NO_SUCH_FILE)".
util::Error StatusError(const protocol::StatusReply& status);

// Interprets a reply that must be a STATUS of success; anything else is the error.
util::Status ExpectOk(const Session::Reply& reply);

}  // namespace corvane::sftp
