#include "platform/wakeup.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace corvane::platform {

Wakeup::Wakeup() : fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Wakeup::~Wakeup() {
  ::close(fd);
}

void Wakeup::Signal() {
  pending.store(true, std::memory_order_release);
  std::uint64_t one = 1;
  (void)!::write(fd, &one, sizeof one);
}

void Wakeup::Drain() {
  std::uint64_t count = 0;
  (void)!::read(fd, &count, sizeof count);
}

}  // namespace corvane::platform
