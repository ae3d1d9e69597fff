/*
 * Resolves host IDs to host records for sessions on several threads, from the saved hosts or a
 * registry held in memory, each read under its own lock.
 */
#include "ui/jump_hosts.h"

#include <shared_mutex>
#include <utility>

namespace corvane::ui {

void JumpHostRegistry::Add(std::shared_ptr<const model::Host> host) {
  std::lock_guard lock(mu);
  const std::string id = host->ID;
  // A host added again under the same ID replaces the earlier one.
  hosts.insert_or_assign(id, std::move(host));
}

std::shared_ptr<const model::Host> JumpHostRegistry::Find(const std::string& id) const {
  std::lock_guard lock(mu);
  const auto found = hosts.find(id);
  return found == hosts.end() ? nullptr : found->second;
}

std::shared_ptr<const model::Host> SavedHostByID(app::App* app, const std::string& id) {
  if (app == nullptr || id.empty()) {
    return nullptr;
  }
  std::shared_lock lock(app->mu);
  for (const auto& saved : app->Hosts) {
    if (saved->ID == id) {
      return saved;
    }
  }
  return nullptr;
}

std::function<std::shared_ptr<const model::Host>(const std::string&)> HostLookup(
    app::App* app, std::shared_ptr<const JumpHostRegistry> registry) {
  // Shares ownership of the registry, which must not be null, but holds a plain pointer to the
  // App, which must outlive the function.
  return [app, registry = std::move(registry)](const std::string& id) {
    if (auto saved = SavedHostByID(app, id)) {
      return saved;
    }
    return registry->Find(id);
  };
}

}  // namespace corvane::ui
