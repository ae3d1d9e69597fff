#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/frame_waker.h"

namespace corvane::toolkit {

// Lists the installed monospace families once, on a thread of its own, so the UI never waits on the
// font cache.
class MonospaceFamilies {
 public:
  MonospaceFamilies() = default;
  MonospaceFamilies(const MonospaceFamilies&) = delete;
  MonospaceFamilies& operator=(const MonospaceFamilies&) = delete;

  // The families once listed, else nothing; the first call starts the listing, and the waker
  // asks for a frame when it is done.
  std::optional<std::vector<std::string>> Get(const std::shared_ptr<FrameWaker>& waker);

 private:
  struct Listed {
    std::mutex mu;
    std::optional<std::vector<std::string>> families;  // under mu
  };
  std::shared_ptr<Listed> listed = std::make_shared<Listed>();
  std::jthread lister;
};

}  // namespace corvane::toolkit
