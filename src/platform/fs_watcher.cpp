/*
 * Turns the inotify events of one directory into a single answer per wait. A wait blocks in poll
 * on the stop descriptor and the inotify queue, then empties the queue, so a burst of events is
 * reported as one change. If nothing in it counts, it goes back to polling.
 */
#include "platform/fs_watcher.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvane::platform {
namespace {

constexpr std::uint32_t kEntryChanges =
    IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
// The directory itself went away or can no longer be watched.
constexpr std::uint32_t kWatchGone = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

}  // namespace

std::unique_ptr<FsWatcher> FsWatcher::Open(const std::string& dir) {
  const int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0) {
    return nullptr;
  }
  // The object owns the descriptor from here on, so the failure return below closes it.
  std::unique_ptr<FsWatcher> watch(new FsWatcher(fd));
  if (::inotify_add_watch(fd, dir.c_str(), kEntryChanges | kWatchGone | IN_ONLYDIR) < 0) {
    return nullptr;
  }
  return watch;
}

FsWatcher::~FsWatcher() {
  ::close(fd);
}

FsWatcher::Next FsWatcher::wait(int stopFd) {
  for (;;) {
    pollfd fds[2] = {{stopFd, POLLIN, 0}, {fd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return Next::Closed;
    }
    // A stop wins when both descriptors are ready, leaving the queued events unread.
    if (fds[0].revents != 0) {
      return Next::Stopped;
    }
    if ((fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      return Next::Closed;
    }
    if (auto next = drain()) {
      return *next;
    }
  }
}

std::optional<FsWatcher::Next> FsWatcher::drain() {
  alignas(inotify_event) char buf[4096];
  bool changed = false;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // The descriptor is non-blocking, so EAGAIN means the queue is empty and the verdict on
    // everything read is due.
    if (n < 0 && errno == EAGAIN) {
      return changed ? std::optional(Next::Changed) : std::nullopt;
    }
    if (n <= 0) {
      return Next::Closed;
    }
    for (ssize_t off = 0; off < n;) {
      inotify_event event;
      std::memcpy(&event, buf + off, sizeof event);
      if ((event.mask & kWatchGone) != 0) {
        return Next::Closed;
      }
      // A full queue lost events: something may have changed.
      changed = changed || (event.mask & (kEntryChanges | IN_Q_OVERFLOW)) != 0;
      // Events vary in size: the header is followed by `len` bytes of name, padding included.
      off += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
    }
  }
}

}  // namespace corvane::platform
