#include "platform/link_watch.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <array>

namespace corvane::platform {
namespace {

std::chrono::nanoseconds readClock(clockid_t clock) {
  timespec now{};
  ::clock_gettime(clock, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace

std::chrono::nanoseconds TimeAsleep() {
  return readClock(CLOCK_BOOTTIME) - readClock(CLOCK_MONOTONIC);
}

NetworkWatch::NetworkWatch() {
  fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) {
    return;
  }
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    fd = -1;
  }
}

NetworkWatch::~NetworkWatch() {
  if (fd >= 0) {
    ::close(fd);
  }
}

// Every message of these groups is a change; what changed does not matter, so nothing of the
// kernel's messages is read beyond their arrival.
bool NetworkWatch::Drain() {
  if (fd < 0) {
    return false;
  }
  std::array<char, 8192> buffer{};
  bool changed = false;
  while (::recv(fd, buffer.data(), buffer.size(), 0) > 0) {
    changed = true;
  }
  return changed;
}

}  // namespace corvane::platform
