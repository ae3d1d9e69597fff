/*
 * Prepares one connection of a dynamic forward before its data flows. The returned function reads
 * the client's SOCKS request, opens a channel to the destination it names, sends the outcome, and
 * then hands the channel any bytes the client sent ahead. It shares ownership of the SSH
 * connection, which therefore lives at least as long as the function does.
 */
#include "session/socks_setup.h"

#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <chrono>

#include "core/forward/socks.h"
#include "platform/sockets.h"

namespace corvane::session {
namespace {

using Clock = std::chrono::steady_clock;

// Counted apart from the server's limit below, so a client slow to ask does not shorten the time
// the server has to answer.
constexpr auto kRequestWithin = std::chrono::seconds(15);
constexpr auto kServerAnswersWithin = std::chrono::seconds(15);

// Reads until the handshake has the client's request; the client has a while to send it.
util::Status readRequest(int socket, socks::Handshake& handshake) {
  // One deadline covers the whole request, so a client sending single bytes cannot extend it:
  // after 14 seconds, the next poll waits at most one more.
  const auto deadline = Clock::now() + kRequestWithin;
  std::array<char, 512> buffer{};
  std::string reply;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd waiting{.fd = socket, .events = POLLIN, .revents = 0};
    // A negative timeout would make poll wait without end, so once no time is left it is skipped
    // and 0 stands for a timeout.
    const int ready = left > 0 ? ::poll(&waiting, 1, static_cast<int>(left)) : 0;
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      return util::Fail("SOCKS 客户端没有发来请求");
    }
    const ssize_t got = ::recv(socket, buffer.data(), buffer.size(), 0);
    if (got <= 0) {
      return util::Fail("SOCKS 客户端已断开");
    }
    const auto state =
        handshake.Feed(std::string_view(buffer.data(), static_cast<size_t>(got)), reply);
    // Sent before the state is examined, so that a reply produced along with a refusal still
    // reaches the client. The exchange empties the string, which keeps the next round from sending
    // it again.
    if (!reply.empty() && !platform::SendAll(socket, std::exchange(reply, {}))) {
      return util::Fail("SOCKS 客户端已断开");
    }
    if (state == socks::Handshake::State::Refused) {
      return util::Fail("SOCKS 请求不受支持");
    }
    if (state == socks::Handshake::State::Ready) {
      return {};
    }
  }
}

}  // namespace

ForwardBridge::Setup SocksSetup(std::shared_ptr<ssh::Connection> connection) {
  return [connection = std::move(connection)](ForwardEnds& ends) -> util::Status {
    socks::Handshake handshake;
    if (auto request = readRequest(ends.socket, handshake); !request) {
      return request;
    }
    const socks::Target& target = handshake.Destination();
    const auto [originHost, originPort] = platform::PeerOf(ends.socket);
    auto channel = connection->OpenDirectTcpip(target.host, target.port, originHost, originPort,
                                               kServerAnswersWithin);
    // The client hears of an unreachable host whatever the cause; the caller gets the actual
    // error, even if this answer cannot be sent.
    if (!channel) {
      (void)platform::SendAll(ends.socket,
                              handshake.Answer(socks::Handshake::Outcome::HostUnreachable));
      return std::unexpected(channel.error());
    }
    ends.channel = std::move(*channel);
    if (!platform::SendAll(ends.socket, handshake.Answer(socks::Handshake::Outcome::Connected))) {
      return util::Fail("SOCKS 客户端已断开");
    }
    // One read can bring in the request and the data after it. Those bytes have already left the
    // socket, so they must be written here, ahead of anything read from it later.
    if (std::string early = handshake.TakeLeftover(); !early.empty()) {
      if (auto written = ends.channel->Write(std::move(early)); !written) {
        return std::unexpected(written.error());
      }
    }
    return {};
  };
}

}  // namespace corvane::session
