#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "app/app.h"
#include "core/model/host.h"

namespace corvane::ui {

// The jump hosts quick connect made for this run: never saved, yet looked up by ID, like saved
// hosts, by the sessions that connect through them, on their start threads.
class JumpHostRegistry {
 public:
  void Add(std::shared_ptr<const model::Host> host);
  // None when no host of this ID was added.
  std::shared_ptr<const model::Host> Find(const std::string& id) const;

 private:
  mutable std::mutex mu;
  std::unordered_map<std::string, std::shared_ptr<const model::Host>> hosts;  // under mu
};

// The saved host of this ID, or none; any thread may ask, a reload waits for the answer.
std::shared_ptr<const model::Host> SavedHostByID(app::App* app, const std::string& id);

// A session's lookup of the hosts its chain of jump hosts names: saved ones first, then those
// of the registry.
std::function<std::shared_ptr<const model::Host>(const std::string&)> HostLookup(
    app::App* app, std::shared_ptr<const JumpHostRegistry> registry);

}  // namespace corvane::ui
