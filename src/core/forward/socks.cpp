/*
 * Parses the client's side of a SOCKS handshake from whatever pieces the caller feeds in, and
 * builds the bytes to send back. Feed gathers input in pending_, and advance runs a Reader over it
 * through ReadOpening, then for version 5 through ReadSocks5Request. The readers report a Step:
 * NeedMore leaves pending_ whole for the next call, Done drops the bytes used, and Refuse ends the
 * handshake for good. A reader adds to the reply only once its outcome is settled, never before
 * returning NeedMore, so parsing a message again cannot send an answer twice. Answer comes last,
 * once the caller knows how its connection attempt ended.
 */
#include "core/forward/socks.h"

#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace corvane::socks {
namespace {

constexpr uint8_t kSocks4 = 0x04;
constexpr uint8_t kSocks5 = 0x05;
constexpr uint8_t kConnect = 0x01;

// A char, unlike its neighbours, because it is searched for in a string_view of the offered
// methods.
constexpr char kNoAuthentication = 0x00;
constexpr uint8_t kNoAcceptableMethod = 0xFF;

constexpr uint8_t kAddressIpv4 = 0x01;
constexpr uint8_t kAddressDomain = 0x03;
constexpr uint8_t kAddressIpv6 = 0x04;

constexpr uint8_t kSucceeded = 0x00;
constexpr uint8_t kGeneralFailure = 0x01;
constexpr uint8_t kHostUnreachable = 0x04;
constexpr uint8_t kConnectionRefused = 0x05;
constexpr uint8_t kCommandNotSupported = 0x07;
constexpr uint8_t kAddressTypeNotSupported = 0x08;

constexpr uint8_t kSocks4Granted = 0x5A;
constexpr uint8_t kSocks4Rejected = 0x5B;

// Version 4's user id and version 4a's host name end at a NUL; longer ones are refused.
constexpr size_t kMaxNulTerminated = 255;

enum class Step { NeedMore, Done, Refuse };

// Reads the front of the received bytes; callers check Has before taking.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  // Relies on used_ never passing the size: the subtraction is unsigned and would wrap to a huge
  // count, making the check pass.
  bool Has(size_t count) const { return bytes_.size() - used_ >= count; }
  std::string_view Rest() const { return bytes_.substr(used_); }
  size_t Used() const { return used_; }

  uint8_t Byte() { return static_cast<uint8_t>(bytes_[used_++]); }
  int Port() {
    // Two statements fix the order of the reads, since the operands of | may be evaluated in
    // either order. The high byte comes first: 0x01 0xBB gives 443.
    const int high = Byte();
    return (high << 8) | Byte();
  }
  // The view points into the handshake's pending_, so whatever must outlast the current parse has
  // to be copied. The count must have passed Has: substr would shorten the part, but used_ would
  // still move the full count.
  std::string_view Take(size_t count) {
    const std::string_view part = bytes_.substr(used_, count);
    used_ += count;
    return part;
  }

 private:
  std::string_view bytes_;
  size_t used_ = 0;
};

std::string Socks5Reply(uint8_t code) {
  // The length is given because the literal holds NULs. After version, code and a reserved byte
  // come address type 1 (IPv4), four address bytes and two port bytes.
  std::string reply("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10);
  reply[1] = static_cast<char>(code);
  return reply;
}

std::string Socks4Reply(uint8_t code) {
  // The first byte stays 0: a version 4 reply starts with 0, not with the protocol version.
  std::string reply(8, '\0');
  reply[1] = static_cast<char>(code);
  return reply;
}

// The address must hold 4 bytes for AF_INET or 16 for AF_INET6, as inet_ntop takes no input
// length. The buffer fits the longest text of either family.
std::string AddressText(int family, std::string_view address) {
  char text[INET6_ADDRSTRLEN];
  inet_ntop(family, address.data(), text, sizeof text);
  return text;
}

// Starts after the version byte. For 05 02 00 02 the count is 2, method 0 is among the two
// offered, and the reply is 05 00. A count of 0 offers nothing and is refused with 05 FF.
Step ReadSocks5Greeting(Reader& in, std::string& reply) {
  if (!in.Has(1)) {
    return Step::NeedMore;
  }
  const size_t count = in.Byte();
  if (!in.Has(count)) {
    return Step::NeedMore;
  }
  const bool offered = in.Take(count).find(kNoAuthentication) != std::string_view::npos;
  reply += static_cast<char>(kSocks5);
  reply += static_cast<char>(offered ? kNoAuthentication : kNoAcceptableMethod);
  return offered ? Step::Done : Step::Refuse;
}

Step ReadSocks5Host(Reader& in, uint8_t type, std::string& host, std::string& reply) {
  switch (type) {
    case kAddressIpv4:
      if (!in.Has(4)) {
        return Step::NeedMore;
      }
      host = AddressText(AF_INET, in.Take(4));
      return Step::Done;
    case kAddressIpv6:
      if (!in.Has(16)) {
        return Step::NeedMore;
      }
      host = AddressText(AF_INET6, in.Take(16));
      return Step::Done;
    case kAddressDomain: {
      if (!in.Has(1)) {
        return Step::NeedMore;
      }
      const size_t length = in.Byte();
      if (!in.Has(length)) {
        return Step::NeedMore;
      }
      host = in.Take(length);
      // The name goes on as a C string, where a NUL would silently shorten it.
      if (host.empty() || host.find('\0') != std::string::npos) {
        reply += Socks5Reply(kGeneralFailure);
        return Step::Refuse;
      }
      return Step::Done;
    }
    default:
      reply += Socks5Reply(kAddressTypeNotSupported);
      return Step::Refuse;
  }
}

Step ReadSocks5Request(Reader& in, Target& target, std::string& reply) {
  if (!in.Has(4)) {
    return Step::NeedMore;
  }
  const uint8_t version = in.Byte();
  const uint8_t command = in.Byte();
  in.Take(1);  // reserved
  const uint8_t addressType = in.Byte();
  // Refused without a reply, unlike an unsupported command, which gets a version 5 error code.
  if (version != kSocks5) {
    return Step::Refuse;
  }
  if (command != kConnect) {
    reply += Socks5Reply(kCommandNotSupported);
    return Step::Refuse;
  }
  // Filled locally so that the caller's target changes only when the whole request, port included,
  // has arrived.
  Target found;
  if (const Step step = ReadSocks5Host(in, addressType, found.host, reply); step != Step::Done) {
    return step;
  }
  if (!in.Has(2)) {
    return Step::NeedMore;
  }
  found.port = in.Port();
  target = std::move(found);
  return Step::Done;
}

Step ReadNulTerminated(Reader& in, std::string_view& text) {
  const std::string_view rest = in.Rest();
  // Looks at 256 bytes at most, so a NUL at index 255 still ends a text of the full 255. With no
  // NUL, 255 bytes may yet be completed, while 256 are already too long.
  const size_t end = rest.substr(0, kMaxNulTerminated + 1).find('\0');
  if (end == std::string_view::npos) {
    return rest.size() > kMaxNulTerminated ? Step::Refuse : Step::NeedMore;
  }
  text = in.Take(end);
  in.Take(1);
  return Step::Done;
}

// Version 4a marks a host name that follows the user id by the address 0.0.0.x, x not 0.
bool NamesHostLater(std::string_view address) {
  // The explicit length matters: built from the bare literal, the view would stop at the first NUL
  // and be empty.
  return address.substr(0, 3) == std::string_view("\0\0\0", 3) && address[3] != '\0';
}

// The user id, then for version 4a the host name.
Step ReadSocks4Names(Reader& in, std::string_view address, std::string_view& hostName) {
  std::string_view userId;
  const Step step = ReadNulTerminated(in, userId);
  if (step != Step::Done || !NamesHostLater(address)) {
    return step;
  }
  const Step hostStep = ReadNulTerminated(in, hostName);
  // Done is tested first because hostName is also empty while its NUL has not arrived, and that
  // must stay NeedMore.
  return hostStep == Step::Done && hostName.empty() ? Step::Refuse : hostStep;
}

// Follows the version byte, which the caller has read.
Step ReadSocks4Request(Reader& in, Target& target, std::string& reply) {
  // One command byte, two port bytes and four address bytes.
  if (!in.Has(7)) {
    return Step::NeedMore;
  }
  const uint8_t command = in.Byte();
  const int port = in.Port();
  const std::string_view address = in.Take(4);
  std::string_view hostName;
  // A command other than CONNECT is refused at once, without waiting for the user id.
  const Step step = command == kConnect ? ReadSocks4Names(in, address, hostName) : Step::Refuse;
  if (step == Step::Refuse) {
    reply += Socks4Reply(kSocks4Rejected);
  }
  if (step != Step::Done) {
    return step;
  }
  // Copies the host name out of pending_ before advance erases the bytes the view refers to.
  target = {NamesHostLater(address) ? std::string(hostName) : AddressText(AF_INET, address), port};
  return Step::Done;
}

// The first message: a version 5 greeting or a whole version 4 request.
Step ReadOpening(Reader& in, int& version, Target& target, std::string& reply) {
  if (!in.Has(1)) {
    return Step::NeedMore;
  }
  // Goes straight into the handshake's version_, from which Answer later picks the form of its
  // reply.
  version = in.Byte();
  if (version == kSocks5) {
    return ReadSocks5Greeting(in, reply);
  }
  if (version == kSocks4) {
    return ReadSocks4Request(in, target, reply);
  }
  return Step::Refuse;
}

}  // namespace

Handshake::State Handshake::Feed(std::string_view bytes, std::string& reply) {
  switch (phase_) {
    case Phase::Ready:
      leftover_ += bytes;
      return State::Ready;
    case Phase::Refused:
      return State::Refused;
    default:
      pending_ += bytes;
      return advance(reply);
  }
}

// Each call parses the current message from its start again: a message is at most a few hundred
// bytes, and no reader then has to remember where a split left it.
Handshake::State Handshake::advance(std::string& reply) {
  // Goes round again only after a version 5 greeting, because the request may already be in
  // pending_ behind it.
  while (true) {
    Reader in(pending_);
    const Step step = phase_ == Phase::Opening ? ReadOpening(in, version_, target_, reply)
                                               : ReadSocks5Request(in, target_, reply);
    if (step == Step::NeedMore) {
      return State::NeedMore;
    }
    if (step == Step::Refuse) {
      phase_ = Phase::Refused;
      pending_.clear();
      return State::Refused;
    }
    // Whatever stays after the used bytes is either the start of the version 5 request or data
    // meant for the destination.
    pending_.erase(0, in.Used());
    if (phase_ == Phase::Opening && version_ == kSocks5) {
      phase_ = Phase::Socks5Request;
      continue;
    }
    phase_ = Phase::Ready;
    leftover_ = std::exchange(pending_, {});
    return State::Ready;
  }
}

std::string Handshake::TakeLeftover() {
  // Leaves leftover_ empty, so a second call does not hand out the same bytes again.
  return std::exchange(leftover_, {});
}

std::string Handshake::Answer(Outcome outcome) const {
  if (version_ == kSocks4) {
    return Socks4Reply(outcome == Outcome::Connected ? kSocks4Granted : kSocks4Rejected);
  }
  switch (outcome) {
    case Outcome::Connected:
      return Socks5Reply(kSucceeded);
    case Outcome::HostUnreachable:
      return Socks5Reply(kHostUnreachable);
    case Outcome::ConnectionRefused:
      return Socks5Reply(kConnectionRefused);
    case Outcome::Failed:
      break;
  }
  return Socks5Reply(kGeneralFailure);
}

}  // namespace corvane::socks
