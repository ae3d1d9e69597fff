/*
 * Wakes a thread blocked in poll by pairing an eventfd with an atomic flag: Signal sets both,
 * Drain empties the descriptor alone.
 */
#include "platform/wakeup.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace corvane::platform {

Wakeup::Wakeup() : fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Wakeup::~Wakeup() {
  ::close(fd);
}

void Wakeup::Signal() {
  // Set before the write, so that a thread woken by the descriptor finds the flag.
  pending.store(true, std::memory_order_release);
  std::uint64_t one = 1;
  (void)!::write(fd, &one, sizeof one);
}

void Wakeup::Drain() {
  std::uint64_t count = 0;
  (void)!::read(fd, &count, sizeof count);
}

std::expected<bool, std::string> WaitReadable(int fd, const Wakeup& wake) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wake.Fd(), POLLIN, 0}};
  for (;;) {
    if (wake.Pending()) {
      return false;
    }
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(std::string("poll: ") + std::strerror(errno));
    }
    // When both are ready the wake-up wins.
    return fds[1].revents == 0;
  }
}

}  // namespace corvane::platform
