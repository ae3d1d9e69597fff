#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/model/ssh_config.h"
#include "toolkit/frame_waker.h"

namespace corvane::ui {

// The user's ~/.ssh/config as read on a thread of its own.
struct LoadedSshConfig {
  std::string home;
  std::string localUser;  // whom ssh logs in as when the configuration names no one
  model::SshConfig config;
};

// Reads ~/.ssh/config away from the UI thread, which must not wait on a home directory that may
// sit on a hung network disk, and hands the latest reading back to it.
class SshConfigLoader {
 public:
  // Starts a reading; one started earlier and not taken yet is dropped when it comes.
  void Start(const std::shared_ptr<toolkit::FrameWaker>& waker);
  // The latest reading once it came, handed out once.
  std::optional<LoadedSshConfig> Take();

 private:
  struct Slot {
    std::mutex mu;
    std::optional<std::pair<std::uint64_t, LoadedSshConfig>> answer;  // under mu
  };
  std::shared_ptr<Slot> slot = std::make_shared<Slot>();
  std::uint64_t seq = 0;
};

}  // namespace corvane::ui
