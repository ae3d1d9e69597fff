/*
 * Starts the family listing on the first call and returns whatever has been stored so far.
 */
#include "toolkit/font_families.h"

#include <utility>

#include "platform/font_lookup.h"

namespace corvane::toolkit {

std::optional<std::vector<std::string>> MonospaceFamilies::Get(
    const std::shared_ptr<FrameWaker>& waker) {
  // The thread is not joined here, so it stays joinable after finishing and later calls do not
  // list again.
  if (!lister.joinable()) {
    lister = std::jthread([listed = listed, waker] {
      std::vector<std::string> families = platform::MonospaceFamilyNames();
      {
        std::lock_guard lock(listed->mu);
        listed->families = std::move(families);
      }
      if (waker) {
        waker->Wake();
      }
    });
  }
  std::lock_guard lock(listed->mu);
  return listed->families;
}

}  // namespace corvane::toolkit
