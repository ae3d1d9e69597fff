#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "core/model/group.h"
#include "core/model/host.h"
#include "core/model/quick_command.h"
#include "core/security/cipher.h"
#include "core/storage/sqlite.h"
#include "core/util/error.h"

namespace corvane::storage {

inline constexpr std::string_view kLocalHostProtected = "本地终端受系统保护，不可删除";

// The program's only persistence: groups, hosts (secrets encrypted), quick commands and settings
// in one SQLite file. Used from the UI thread only.
class Storage {
 public:
  // ":memory:" opens a private in-memory database.
  static util::Result<std::unique_ptr<Storage>> Open(
      const std::string& path, std::shared_ptr<const security::CipherService> cipher);

  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;
  ~Storage();

  util::Status Close();

  util::Result<model::Group> CreateGroup(const std::string& name, const std::string& parentID,
                                         std::int64_t sortOrder);
  util::Result<std::vector<model::Group>> ListGroups();

  // Inserts or updates; fills in ID (when empty), CreatedAt (when new) and UpdatedAt. A host
  // saved again keeps the created_at of its first save.
  util::Status SaveHost(model::Host& host);

  // Ordered by sort order, then creation time. A secret that cannot be decrypted is listed as
  // empty so that the host stays usable.
  util::Result<std::vector<model::Host>> ListHosts();

  // Stores position i as the sort order of ids[i], all in one transaction.
  util::Status UpdateHostsOrder(const std::vector<std::string>& ids);

  util::Status DeleteHost(const std::string& id);

  // Inserts or updates; fills in ID and CreatedAt when new. A new command goes last.
  util::Status SaveQuickCommand(model::QuickCommand& command);
  // Ordered by sort order, then creation time.
  util::Result<std::vector<model::QuickCommand>> ListQuickCommands();
  // Stores position i as the sort order of ids[i], all in one transaction.
  util::Status UpdateQuickCommandsOrder(const std::vector<std::string>& ids);
  util::Status DeleteQuickCommand(const std::string& id);

  std::string GetSetting(const std::string& key, const std::string& fallback);
  util::Status SetSetting(const std::string& key, const std::string& value);

 private:
  Storage(sqlite3* db, std::shared_ptr<const security::CipherService> cipher)
      : db(db), cipher(std::move(cipher)) {}
  util::Status migrate();
  util::Result<model::Host> readHost(const sqlite::Statement& row) const;
  // `row` names a row of the table in an error.
  util::Status storeOrder(std::string_view table, std::string_view row,
                          const std::vector<std::string>& ids);

  sqlite3* db;
  std::shared_ptr<const security::CipherService> cipher;
};

}  // namespace corvane::storage
