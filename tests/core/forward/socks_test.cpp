#include "core/forward/socks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::socks {
namespace {

using State = Handshake::State;

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) {
    bytes += static_cast<char>(value);
  }
  return bytes;
}

const std::string kNoAuthGreeting = Bytes({0x05, 0x01, 0x00});
const std::string kMethodChosen = Bytes({0x05, 0x00});

struct Fed {
  State state = State::NeedMore;
  std::string reply;
  Target target;
  std::string leftover;
};

Fed FeedInChunks(std::string_view input, size_t chunkSize) {
  Handshake handshake;
  Fed run;
  for (size_t at = 0; at < input.size(); at += chunkSize) {
    run.state = handshake.Feed(input.substr(at, chunkSize), run.reply);
  }
  run.target = handshake.Destination();
  run.leftover = handshake.TakeLeftover();
  return run;
}

// Whole, and one byte at a time: a request split anywhere by the network must read the same.
std::vector<Fed> FeedWholeAndByteByByte(std::string_view input) {
  return {FeedInChunks(input, std::max<size_t>(input.size(), 1)), FeedInChunks(input, 1)};
}

struct Accepted {
  std::string name;
  std::string input;
  std::string reply;
  std::string host;
  int port;
  std::string leftover;
};

std::vector<Accepted> AcceptedRequests() {
  const std::string longName(255, 'a');
  const std::string longUserId(255, 'u');
  const std::string earlyData = "GET / HTTP/1.1\r\n" + Bytes({0x00, 0x05, 0xFF});
  return {
      {"socks5 domain",
       kNoAuthGreeting + Bytes({5, 1, 0, 3, 11}) + "example.com" + Bytes({1, 0xBB}), kMethodChosen,
       "example.com", 443, ""},
      {"socks5 ipv4, no-auth among other methods",
       Bytes({5, 3, 2, 1, 0, 5, 1, 0, 1, 192, 168, 1, 10, 0, 22}), kMethodChosen, "192.168.1.10",
       22, ""},
      {"socks5 ipv6", kNoAuthGreeting + Bytes({5, 1, 0, 4, 0x20, 0x01, 0x0D, 0xB8, 0, 0,    0,
                                               0, 0, 0, 0, 0,    0,    0,    0,    1, 0x1F, 0x90}),
       kMethodChosen, "2001:db8::1", 8080, ""},
      {"socks5 longest name, highest port",
       kNoAuthGreeting + Bytes({5, 1, 0, 3, 255}) + longName + Bytes({0xFF, 0xFF}), kMethodChosen,
       longName, 65535, ""},
      {"socks5 early data", kNoAuthGreeting + Bytes({5, 1, 0, 1, 10, 0, 0, 1, 0, 80}) + earlyData,
       kMethodChosen, "10.0.0.1", 80, earlyData},
      {"socks4", Bytes({4, 1, 0, 80, 10, 0, 0, 1}) + "alice" + Bytes({0}), "", "10.0.0.1", 80, ""},
      {"socks4 longest user id, early data",
       Bytes({4, 1, 0x01, 0xBB, 127, 0, 0, 1}) + longUserId + Bytes({0}) + earlyData, "",
       "127.0.0.1", 443, earlyData},
      {"socks4 to 0.0.0.0, which is not 4a", Bytes({4, 1, 0, 80, 0, 0, 0, 0, 0}), "", "0.0.0.0", 80,
       ""},
      {"socks4a", Bytes({4, 1, 0, 80, 0, 0, 0, 7, 0}) + "example.org" + Bytes({0}) + earlyData, "",
       "example.org", 80, earlyData},
  };
}

TEST(SocksHandshake, AConnectRequestGivesItsTargetAndKeepsEarlyData) {
  for (const Accepted& request : AcceptedRequests()) {
    SCOPED_TRACE(request.name);
    for (const Fed& run : FeedWholeAndByteByByte(request.input)) {
      EXPECT_EQ(run.state, State::Ready);
      EXPECT_EQ(run.reply, request.reply);
      EXPECT_EQ(run.target.host, request.host);
      EXPECT_EQ(run.target.port, request.port);
      EXPECT_EQ(run.leftover, request.leftover);
    }
  }
}

TEST(SocksHandshake, ATruncatedRequestWaitsForMore) {
  for (const Accepted& request : AcceptedRequests()) {
    SCOPED_TRACE(request.name);
    const size_t requestSize = request.input.size() - request.leftover.size();
    for (size_t cut = 0; cut < requestSize; ++cut) {
      const Fed run = FeedInChunks(std::string_view(request.input).substr(0, cut), 1);
      ASSERT_EQ(run.state, State::NeedMore) << "cut at " << cut;
    }
  }
}

TEST(SocksHandshake, BytesFedOnceReadyJoinTheLeftover) {
  Handshake handshake;
  std::string reply;
  ASSERT_EQ(handshake.Feed(Bytes({4, 1, 0, 80, 10, 0, 0, 1, 0}) + "ab", reply), State::Ready);
  EXPECT_EQ(handshake.Feed("cd", reply), State::Ready);
  EXPECT_EQ(handshake.TakeLeftover(), "abcd");
  EXPECT_EQ(handshake.TakeLeftover(), "");
  EXPECT_EQ(reply, "");
}

struct Refusal {
  std::string name;
  std::string input;
  std::string reply;
};

TEST(SocksHandshake, ARequestOutsideWhatIsOfferedIsRefusedWithTheRightReply) {
  const std::string socks5Refusal = Bytes({5, 0, 0, 1, 0, 0, 0, 0, 0, 0});
  const auto socks5Reply = [&](int code) {
    std::string reply = socks5Refusal;
    reply[1] = static_cast<char>(code);
    return reply;
  };
  const std::string socks4Rejected = Bytes({0, 0x5B, 0, 0, 0, 0, 0, 0});
  const std::string ipv4Target = Bytes({1, 10, 0, 0, 1, 0, 80});
  const std::string tooLong(256, 'x');
  const std::vector<Refusal> refusals = {
      {"only user/password offered", Bytes({5, 1, 2}), Bytes({5, 0xFF})},
      {"no method offered", Bytes({5, 0}), Bytes({5, 0xFF})},
      {"bind", kNoAuthGreeting + Bytes({5, 2, 0}) + ipv4Target, kMethodChosen + socks5Reply(7)},
      {"udp associate", kNoAuthGreeting + Bytes({5, 3, 0}) + ipv4Target,
       kMethodChosen + socks5Reply(7)},
      {"unknown address type", kNoAuthGreeting + Bytes({5, 1, 0, 2, 0, 0, 0, 0, 0, 80}),
       kMethodChosen + socks5Reply(8)},
      {"empty domain", kNoAuthGreeting + Bytes({5, 1, 0, 3, 0, 0, 80}),
       kMethodChosen + socks5Reply(1)},
      {"NUL in domain", kNoAuthGreeting + Bytes({5, 1, 0, 3, 3, 'a', 0, 'b', 0, 80}),
       kMethodChosen + socks5Reply(1)},
      {"not socks at all", "GET / HTTP/1.1\r\n\r\n", ""},
      {"request in another version", kNoAuthGreeting + Bytes({4, 1, 0}) + ipv4Target,
       kMethodChosen},
      {"socks4 bind", Bytes({4, 2, 0, 80, 10, 0, 0, 1, 0}), socks4Rejected},
      {"socks4 user id too long", Bytes({4, 1, 0, 80, 10, 0, 0, 1}) + tooLong, socks4Rejected},
      {"socks4a empty host", Bytes({4, 1, 0, 80, 0, 0, 0, 1, 0, 0}), socks4Rejected},
      {"socks4a host too long", Bytes({4, 1, 0, 80, 0, 0, 0, 1, 0}) + tooLong, socks4Rejected},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    for (const Fed& run : FeedWholeAndByteByByte(refusal.input)) {
      EXPECT_EQ(run.state, State::Refused);
      EXPECT_EQ(run.reply, refusal.reply);
      EXPECT_EQ(run.leftover, "");
    }
  }
}

TEST(SocksHandshake, ARefusedClientIsNotAnsweredAgain) {
  Handshake handshake;
  std::string reply;
  ASSERT_EQ(handshake.Feed(Bytes({5, 1, 2}), reply), State::Refused);
  reply.clear();
  EXPECT_EQ(handshake.Feed(kNoAuthGreeting, reply), State::Refused);
  EXPECT_EQ(reply, "");
}

TEST(SocksAnswer, TheFinalAnswerSpeaksTheClientsVersion) {
  using Outcome = Handshake::Outcome;
  struct Case {
    std::string request;
    Outcome outcome;
    std::string answer;
  };
  const std::string socks5 = kNoAuthGreeting + Bytes({5, 1, 0, 1, 10, 0, 0, 1, 0, 80});
  const std::string socks4 = Bytes({4, 1, 0, 80, 10, 0, 0, 1, 0});
  const std::string socks4a = Bytes({4, 1, 0, 80, 0, 0, 0, 1, 0, 'h', 0});
  const std::vector<Case> cases = {
      {socks5, Outcome::Connected, Bytes({5, 0x00, 0, 1, 0, 0, 0, 0, 0, 0})},
      {socks5, Outcome::Failed, Bytes({5, 0x01, 0, 1, 0, 0, 0, 0, 0, 0})},
      {socks5, Outcome::HostUnreachable, Bytes({5, 0x04, 0, 1, 0, 0, 0, 0, 0, 0})},
      {socks5, Outcome::ConnectionRefused, Bytes({5, 0x05, 0, 1, 0, 0, 0, 0, 0, 0})},
      {socks4, Outcome::Connected, Bytes({0, 0x5A, 0, 0, 0, 0, 0, 0})},
      {socks4a, Outcome::Connected, Bytes({0, 0x5A, 0, 0, 0, 0, 0, 0})},
      {socks4, Outcome::HostUnreachable, Bytes({0, 0x5B, 0, 0, 0, 0, 0, 0})},
      {socks4, Outcome::ConnectionRefused, Bytes({0, 0x5B, 0, 0, 0, 0, 0, 0})},
  };
  for (size_t index = 0; index < cases.size(); ++index) {
    SCOPED_TRACE(testing::Message() << "case " << index);
    const Case& each = cases[index];
    Handshake handshake;
    std::string reply;
    ASSERT_EQ(handshake.Feed(each.request, reply), State::Ready);
    EXPECT_EQ(handshake.Answer(each.outcome), each.answer);
  }
}

}  // namespace
}  // namespace corvane::socks
