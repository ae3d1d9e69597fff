#pragma once

#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/model/group.h"
#include "core/model/host.h"
#include "core/security/cipher.h"
#include "core/storage/storage.h"
#include "core/util/error.h"

namespace corvane::app {

// The application state every window-side view reads: the open storage, the cipher and the
// loaded records. Records are shared pointers so that a session keeps the host it was opened
// with after a reload replaces the lists.
class App {
 public:
  // Opens (or creates) ~/.corvane with its key and database, loads the records and makes sure
  // the local-terminal host exists.
  static util::Result<std::unique_ptr<App>> New();

  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Replaces Groups and Hosts with fresh copies from storage, local-terminal hosts first.
  util::Status ReloadData();

  util::Status ReorderHosts(const std::vector<std::string>& ids);

  // The sort order a new host takes: after every host the user can move, as the local terminal
  // stays on top.
  std::int64_t NextSortOrder() const;

  util::Status Close();

  std::shared_mutex mu;  // serialises reloads only
  std::string DataDir;
  std::unique_ptr<storage::Storage> Store;
  std::shared_ptr<const security::CipherService> Cipher;
  std::vector<std::shared_ptr<model::Group>> Groups;
  std::vector<std::shared_ptr<model::Host>> Hosts;

 private:
  App() = default;
  void seedDefaultData();
  void ensureLocalHost();
};

// The data folder: ".corvane" in the user's home directory.
util::Result<std::string> DataDirPath();

// The host that stands for the user's own machine.
model::Host LocalTerminalHost(const std::string& groupID);

}  // namespace corvane::app
