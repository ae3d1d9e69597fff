#pragma once

#include <chrono>

namespace corvane::platform {

// How long the machine has slept since it booted: the boot-time clock counts suspend, the
// monotonic one does not, so a growing difference means the machine was asleep meanwhile.
std::chrono::nanoseconds TimeAsleep();

// Tells when the machine's network changes (an address or a link comes or goes), so a
// connection can check at once whether it still reaches its peer. Without a routing socket it
// never reports anything and Fd() is -1.
class NetworkWatch {
 public:
  NetworkWatch();
  ~NetworkWatch();
  NetworkWatch(const NetworkWatch&) = delete;
  NetworkWatch& operator=(const NetworkWatch&) = delete;

  int Fd() const { return fd; }
  // Reads what is waiting; true when any of it announced a change.
  bool Drain();

 private:
  int fd = -1;
};

}  // namespace corvane::platform
