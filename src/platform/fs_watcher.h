#pragma once

#include <memory>
#include <optional>
#include <string>

namespace corvane::platform {

// Change notifications for the entries of one directory (not its subdirectories): an entry
// created, written, removed or renamed. Attribute-only changes are not reported.
class FsWatcher {
 public:
  enum class Next {
    Changed,  // at least one entry changed
    Stopped,  // the stop descriptor became readable
    Closed,   // the watch ended: the directory went away or the queue failed
  };

  // None when the facility or the directory cannot be watched.
  static std::unique_ptr<FsWatcher> Open(const std::string& dir);
  ~FsWatcher();
  FsWatcher(const FsWatcher&) = delete;
  FsWatcher& operator=(const FsWatcher&) = delete;

  // Waits until an entry changed, `stopFd` became readable or the watch ended. Events that
  // change nothing reportable are consumed while waiting.
  Next wait(int stopFd);

 private:
  explicit FsWatcher(int fd) : fd(fd) {}
  // Consumes the queued events: Closed when the watch is gone, Changed when an entry changed,
  // none when nothing worth reporting arrived.
  std::optional<Next> drain();

  int fd;
};

}  // namespace corvane::platform
