#pragma once

#include <string>
#include <string_view>

// The proxy side of a SOCKS 4, 4a or 5 handshake (RFC 1928 for version 5), for dynamic
// forwarding. Any local program may connect, so every byte is untrusted: each field is checked
// against its limit as it arrives, which bounds what is held to one request (a few hundred bytes)
// before the client is refused. Only CONNECT without authentication is offered. No sockets: the
// caller moves the bytes, so this file depends on nothing else of ours and can be fuzzed alone.
namespace corvane::socks {

// Where the client asks to go: a host name, IPv4 dotted, or IPv6 text without brackets.
struct Target {
  std::string host;
  int port = 0;
};

class Handshake {
 public:
  enum class State { NeedMore, Ready, Refused };

  // Takes the client's next bytes and appends to `reply` what to send back now: version 5's
  // method choice, or the refusal to send before closing. Bytes past the request (the client need
  // not wait for the answer) are kept for TakeLeftover, as are bytes fed once Ready.
  State Feed(std::string_view bytes, std::string& reply);

  // Valid once Feed returned Ready.
  const Target& Destination() const { return target_; }
  std::string TakeLeftover();

  enum class Outcome { Connected, Failed, HostUnreachable, ConnectionRefused };
  // The final answer to a Ready request, in the client's version; version 4 can only say granted
  // or rejected. The bound address is given as 0.0.0.0 port 0: clients doing CONNECT ignore it.
  std::string Answer(Outcome outcome) const;

 private:
  enum class Phase { Opening, Socks5Request, Ready, Refused };

  State advance(std::string& reply);

  Phase phase_ = Phase::Opening;
  int version_ = 0;
  std::string pending_;  // the part of the current message received so far
  Target target_;
  std::string leftover_;
};

}  // namespace corvane::socks
