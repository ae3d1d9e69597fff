/*
 * Feeds hand-built interface lists to the address choice and compares the text it returns, so
 * those outcomes do not depend on the machine's network. FakeInterfaces turns address strings into
 * a linked ifaddrs chain, and a table of cases varies order, masks, loopback and address family. A
 * last test asks the real machine and checks just the form of the answer.
 */
#include "platform/net_addresses.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace corvane::platform {
namespace {

// A list of interface addresses as getifaddrs builds it, from text.
class FakeInterfaces {
 public:
  // `mask` false leaves the entry without a network mask.
  void Add(const std::string& address, bool mask = true) {
    sockaddr_storage& addr = storage.emplace_back();
    std::memset(&addr, 0, sizeof addr);
    if (address.find(':') != std::string::npos) {
      auto* in6 = reinterpret_cast<sockaddr_in6*>(&addr);
      in6->sin6_family = AF_INET6;
      EXPECT_EQ(inet_pton(AF_INET6, address.c_str(), &in6->sin6_addr), 1) << address;
    } else {
      auto* in = reinterpret_cast<sockaddr_in*>(&addr);
      in->sin_family = AF_INET;
      EXPECT_EQ(inet_pton(AF_INET, address.c_str(), &in->sin_addr), 1) << address;
    }
    ifaddrs& entry = entries.emplace_back();
    std::memset(&entry, 0, sizeof entry);
    entry.ifa_addr = reinterpret_cast<sockaddr*>(&addr);
    // The mask points at the address itself: the cases vary whether a mask is present, not its
    // value.
    entry.ifa_netmask = mask ? reinterpret_cast<sockaddr*>(&addr) : nullptr;
    // Hooks the new entry to the one before it; its own ifa_next stays null from the memset and
    // ends the list.
    if (entries.size() > 1) {
      entries[entries.size() - 2].ifa_next = &entry;
    }
  }
  const ifaddrs* List() const { return entries.empty() ? nullptr : &entries.front(); }

 private:
  std::deque<sockaddr_storage> storage;  // stable addresses as entries are added
  std::deque<ifaddrs> entries;
};

TEST(LocalIPv4, TakesTheFirstMaskedIPv4ThatIsNotLoopback) {
  struct Case {
    std::vector<std::pair<std::string, bool>> interfaces;
    std::string ip;
  };
  const Case cases[] = {
      {{{"127.0.0.1", true}, {"192.168.1.20", true}, {"10.0.0.5", true}}, "192.168.1.20"},
      {{{"fe80::1", true}, {"2001:db8::5", true}, {"10.0.0.5", true}}, "10.0.0.5"},
      {{{"127.0.0.1", true}, {"::1", true}, {"2001:db8::5", true}}, "127.0.0.1"},
      {{{"127.5.0.1", true}}, "127.0.0.1"},                         // all of 127/8 is loopback
      {{{"10.1.1.1", false}, {"172.16.0.9", true}}, "172.16.0.9"},  // no mask: skipped
      {{{"::ffff:192.0.2.7", true}}, "192.0.2.7"},                  // IPv4 written as IPv6
      {{}, "127.0.0.1"},
  };
  for (const Case& c : cases) {
    FakeInterfaces list;
    for (const auto& [address, mask] : c.interfaces) {
      list.Add(address, mask);
    }
    EXPECT_EQ(LocalIPv4From(list.List()), c.ip) << c.interfaces.size();
  }
}

TEST(LocalIPv4, ThisMachinesAnswerIsDottedIPv4) {
  const std::string ip = LocalIPv4();
  in_addr parsed{};
  EXPECT_EQ(inet_pton(AF_INET, ip.c_str(), &parsed), 1) << ip;
}

}  // namespace
}  // namespace corvane::platform
