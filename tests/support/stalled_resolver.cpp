/*
 * Holds lookups at a shared gate until Release opens it. Hook's function marks the gate entered,
 * which Entered waits for, and then blocks; once released, the gate stays open for later lookups.
 */
#include "support/stalled_resolver.h"

#include <chrono>

namespace corvane::testing {

StalledResolver::StalledResolver() : gate(std::make_shared<Gate>()) {}

StalledResolver::~StalledResolver() {
  Release();
}

platform::Resolver StalledResolver::Hook() const {
  // The copied shared_ptr keeps the gate alive for a lookup that outlasts this object.
  return [gate = gate](const std::string&, const std::string& service) {
    {
      std::unique_lock lock(gate->mu);
      gate->entered = true;
      gate->changed.notify_all();
      gate->changed.wait(lock, [&] { return gate->released; });
    }
    return platform::SystemResolve("127.0.0.1", service);
  };
}

bool StalledResolver::Entered() {
  std::unique_lock lock(gate->mu);
  return gate->changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate->entered; });
}

void StalledResolver::Release() {
  {
    std::lock_guard lock(gate->mu);
    gate->released = true;
  }
  gate->changed.notify_all();
}

}  // namespace corvane::testing
