#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/resolve.h"

namespace corvane::testing {

// A name lookup that hangs until the test lets it go, then answers 127.0.0.1 for any name.
// Release it before the test ends: the process waits for the lookup's thread at exit.
class StalledResolver {
 public:
  StalledResolver();
  ~StalledResolver();  // releases
  StalledResolver(const StalledResolver&) = delete;
  StalledResolver& operator=(const StalledResolver&) = delete;

  platform::Resolver Hook() const;
  // True once a lookup has begun, waiting up to ten seconds.
  bool Entered();
  void Release();

 private:
  struct Gate {
    std::mutex mu;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
  };
  std::shared_ptr<Gate> gate;
};

}  // namespace corvane::testing
