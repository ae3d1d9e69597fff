#pragma once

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

// One SFTP session on a channel of an SSH connection, with many requests in flight: each
// request gets an id and a future, and a reader thread hands every reply to the future waiting
// for it. Any thread may send.
class Session {
 public:
  using Reply = util::Result<protocol::Reply>;
  using Pending = std::future<Reply>;
  using Fields = std::function<void(protocol::PacketWriter&)>;

  // Opens the "sftp" subsystem and exchanges versions; `timeout` bounds the channel set-up.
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

  // Ends the channel; requests still waiting fail. Safe to call more than once.
  void Close();

 private:
  explicit Session(std::shared_ptr<ssh::Channel> channel);
  void readLoop();
  void dispatch(const std::string& payload);
  void failAll(const util::Error& reason);

  std::shared_ptr<ssh::Channel> channel;
  std::vector<protocol::Extension> extensions;
  protocol::Limits limits;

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
