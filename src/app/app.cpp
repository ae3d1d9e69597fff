/*
 * Builds the application state from the data folder and keeps the loaded lists in step with
 * storage. Startup goes from folder to cipher to database to records, and each step needs the one
 * before it. Changes are written to storage first and then read back through ReloadData, so the
 * lists are not edited in place.
 */
#include "app/app.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "platform/dirs.h"
#include "platform/files.h"

namespace corvane::app {

using util::Fail;

model::Host LocalTerminalHost(const std::string& groupID) {
  model::Host host;
  host.GroupID = groupID;
  host.Name = "本机终端";
  host.Address = "localhost";
  host.Port = 0;
  host.Username = "local";
  host.AuthType = model::auth_type::Local;
  host.ColorTag = "#059669";
  return host;
}

util::Result<std::string> DataDirPath() {
  auto home = platform::HomeDir();
  if (!home) {
    return Fail("failed to get user home dir", util::Error(home.error()));
  }
  return (std::filesystem::path(*home) / ".corvane").string();
}

util::Result<std::unique_ptr<App>> App::New() {
  auto dataDirPath = DataDirPath();
  if (!dataDirPath) {
    return std::unexpected(dataDirPath.error());
  }
  const std::filesystem::path dataDir = *dataDirPath;
  if (auto made = platform::MakeDirs(dataDir.string(), 0755); !made) {
    return Fail("failed to create data dir", util::Error(made.error()));
  }
  auto cipher = security::NewCipherService((dataDir / "master.key").string());
  if (!cipher) {
    return Fail("failed to init cipher service", cipher.error());
  }
  // Open takes the cipher here, before it is moved into the App below.
  auto store = storage::Storage::Open((dataDir / "corvane.db").string(), *cipher);
  if (!store) {
    return Fail("failed to open storage", store.error());
  }

  // The constructor is private, which std::make_unique cannot reach.
  std::unique_ptr<App> app(new App());
  app->DataDir = dataDir.string();
  app->Store = std::move(*store);
  app->Cipher = std::move(*cipher);
  if (auto ok = app->ReloadData(); !ok) {
    return Fail("failed to load initial data", ok.error());
  }
  // Only a store with neither groups nor hosts gets the default group; otherwise just a missing
  // local host is added.
  if (app->Groups.empty() && app->Hosts.empty()) {
    app->seedDefaultData();
  } else {
    app->ensureLocalHost();
  }
  return app;
}

util::Status App::ReloadData() {
  // The mutex is not recursive, so a caller must not already hold mu.
  std::unique_lock lock(mu);
  auto groups = Store->ListGroups();
  if (!groups) {
    return std::unexpected(groups.error());
  }
  Groups.clear();
  for (auto& g : *groups) {
    Groups.push_back(std::make_shared<model::Group>(std::move(g)));
  }

  auto hosts = Store->ListHosts();
  if (!hosts) {
    return std::unexpected(hosts.error());
  }
  std::vector<std::shared_ptr<model::Host>> loaded;
  for (auto& h : *hosts) {
    loaded.push_back(std::make_shared<model::Host>(std::move(h)));
  }
  // Being stable, the sort keeps the storage order within both parts: A, local, B becomes local,
  // A, B.
  std::stable_sort(loaded.begin(), loaded.end(), [](const auto& a, const auto& b) {
    return model::IsLocal(*a) && !model::IsLocal(*b);
  });
  // Replaced only once the new list is complete, so a failed host query leaves the old hosts.
  // Holders of earlier pointers keep the old records, not the new ones.
  Hosts = std::move(loaded);
  return {};
}

void App::seedDefaultData() {
  // If the group cannot be created, the local host is still saved, with an empty group ID.
  // Failures here do not stop startup.
  auto group = Store->CreateGroup("默认", "", 1);
  model::Host local = LocalTerminalHost(group ? group->ID : "");
  (void)Store->SaveHost(local);
  (void)ReloadData();
}

void App::ensureLocalHost() {
  if (std::ranges::any_of(Hosts, [](const auto& h) { return model::IsLocal(*h); })) {
    return;
  }
  model::Host local = LocalTerminalHost(Groups.empty() ? "" : Groups.front()->ID);
  (void)Store->SaveHost(local);
  (void)ReloadData();
}

// One past the highest order among hosts that are not local: orders 0, 4 and 2 give 5, and no such
// hosts give 0.
std::int64_t App::NextSortOrder() const {
  std::int64_t next = 0;
  for (const auto& host : Hosts) {
    if (!model::IsLocal(*host)) {
      next = std::max(next, host->SortOrder + 1);
    }
  }
  return next;
}

// Without a store there is nothing to reorder, which counts as success. A failed update returns
// before the reload and leaves the lists as they were.
util::Status App::ReorderHosts(const std::vector<std::string>& ids) {
  if (!Store) {
    return {};
  }
  if (auto ok = Store->UpdateHostsOrder(ids); !ok) {
    return ok;
  }
  return ReloadData();
}

util::Status App::Close() {
  if (!Store) {
    return {};
  }
  return Store->Close();
}

}  // namespace corvane::app
