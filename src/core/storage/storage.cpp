/*
 * Opens the database, brings its tables to the shape the queries expect, and reads and writes
 * groups, hosts and settings. Open comes first: it creates the handle the other methods use and
 * runs the migration. Saving binds a model's fields to one statement, while listing steps through
 * the rows and fails as a whole on the first one it cannot read. Host secrets go through the
 * cipher in SaveHost and readHost, so the table holds what Encrypt returned. The transaction in
 * storeOrder serves hosts and quick commands alike.
 */
#include "core/storage/storage.h"

#include <filesystem>
#include <optional>
#include <utility>

#include "core/storage/row_reader.h"
#include "core/util/uuid.h"
#include "platform/files.h"

namespace corvane::storage {
namespace {

using util::Fail;
using util::Result;
using util::Status;

// IF NOT EXISTS leaves a table that is already there untouched, so a column added only here would
// not reach an existing file; it needs an entry in kUpgrades too. Some columns, such as forwards
// and send_enter, come from kUpgrades alone, so even a new file needs both steps.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS groups (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  parent_id TEXT,
  sort_order INTEGER DEFAULT 0,
  created_at DATETIME NOT NULL,
  updated_at DATETIME NOT NULL
);
CREATE TABLE IF NOT EXISTS hosts (
  id TEXT PRIMARY KEY,
  group_id TEXT,
  name TEXT NOT NULL,
  address TEXT NOT NULL,
  port INTEGER NOT NULL DEFAULT 22,
  username TEXT NOT NULL DEFAULT 'root',
  auth_type TEXT NOT NULL,
  password_enc TEXT,
  key_path TEXT,
  key_content_enc TEXT,
  passphrase_enc TEXT,
  jump_host_id TEXT,
  color_tag TEXT,
  shell_type TEXT DEFAULT '',
  sort_order INTEGER DEFAULT 0,
  created_at DATETIME NOT NULL,
  updated_at DATETIME NOT NULL
);
CREATE TABLE IF NOT EXISTS quick_commands (
  id TEXT PRIMARY KEY,
  group_id TEXT,
  title TEXT NOT NULL,
  command TEXT NOT NULL,
  created_at DATETIME NOT NULL
);
CREATE TABLE IF NOT EXISTS settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL,
  updated_at DATETIME NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_hosts_group_id ON hosts(group_id);
)sql";

// Each fails harmlessly when the file already has that shape.
constexpr const char* kUpgrades[] = {
    "ALTER TABLE hosts ADD COLUMN shell_type TEXT DEFAULT ''",
    "ALTER TABLE hosts ADD COLUMN sort_order INTEGER DEFAULT 0",
    "ALTER TABLE hosts DROP COLUMN description",
    "ALTER TABLE quick_commands ADD COLUMN group_name TEXT DEFAULT ''",
    "ALTER TABLE quick_commands ADD COLUMN send_enter INTEGER DEFAULT 1",
    "ALTER TABLE quick_commands ADD COLUMN sort_order INTEGER DEFAULT 0",
    "ALTER TABLE hosts ADD COLUMN forwards TEXT DEFAULT ''",
    "ALTER TABLE hosts ADD COLUMN log_dir TEXT DEFAULT ''",
    "ALTER TABLE hosts ADD COLUMN forward_agent INTEGER DEFAULT 0",
};

// The placeholders follow the column list, and SaveHost passes its values in that same order, so a
// new column has to be added in both places. created_at is missing from the update list on
// purpose: a conflict keeps the stored one, whatever the caller passes.
constexpr const char* kSaveHost = R"sql(
INSERT INTO hosts (id, group_id, name, address, port, username, auth_type, password_enc, key_path,
                   key_content_enc, passphrase_enc, jump_host_id, color_tag, shell_type,
                   sort_order, created_at, updated_at, forwards, log_dir, forward_agent)
VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)
ON CONFLICT(id) DO UPDATE SET
  group_id = excluded.group_id, name = excluded.name, address = excluded.address,
  port = excluded.port, username = excluded.username, auth_type = excluded.auth_type,
  password_enc = excluded.password_enc, key_path = excluded.key_path,
  key_content_enc = excluded.key_content_enc, passphrase_enc = excluded.passphrase_enc,
  jump_host_id = excluded.jump_host_id, color_tag = excluded.color_tag,
  shell_type = excluded.shell_type, sort_order = excluded.sort_order,
  updated_at = excluded.updated_at, forwards = excluded.forwards, log_dir = excluded.log_dir,
  forward_agent = excluded.forward_agent
)sql";

// readHost addresses these columns by position, counting from 0: port is 4, created_at is 15 and
// forward_agent is 19. Inserting a column in the middle shifts the later numbers, so new ones are
// best added at the end.
constexpr const char* kListHosts = R"sql(
SELECT id, group_id, name, address, port, username, auth_type, password_enc, key_path,
       key_content_enc, passphrase_enc, jump_host_id, color_tag, COALESCE(shell_type, ''),
       COALESCE(sort_order, 0), created_at, updated_at, COALESCE(forwards, ''),
       COALESCE(log_dir, ''), COALESCE(forward_agent, 0)
FROM hosts ORDER BY sort_order ASC, created_at ASC
)sql";

util::TimePoint now() {
  return std::chrono::system_clock::now();
}

}  // namespace

Result<std::unique_ptr<Storage>> Storage::Open(
    const std::string& path, std::shared_ptr<const security::CipherService> cipher) {
  bool inMemory = path == ":memory:";
  if (!inMemory) {
    // A bare file name such as "data.db" has an empty parent path, which stands for the current
    // directory.
    std::string dir = std::filesystem::path(path).parent_path().string();
    if (auto made = platform::MakeDirs(dir.empty() ? "." : dir, 0755); !made) {
      return Fail("failed to create db directory", util::Error(made.error()));
    }
  }
  sqlite3* handle = nullptr;
  if (sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails. It carries the error message and
    // must still be closed; it is null only when memory ran out.
    util::Error cause =
        handle != nullptr ? sqlite::LastError(handle) : util::Error("out of memory");
    sqlite3_close(handle);
    return Fail("failed to open sqlite database", cause);
  }
  // From here the Storage object owns the handle, and the error paths below close it through the
  // object. The constructor is private, which rules out make_unique.
  std::unique_ptr<Storage> store(new Storage(handle, std::move(cipher)));
  if (!inMemory) {
    if (auto ok = sqlite::Exec(handle, "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;"); !ok) {
      store->Close();
      return Fail("failed to set pragma", ok.error());
    }
  }
  if (auto ok = store->migrate(); !ok) {
    store->Close();
    return Fail("migration failed", ok.error());
  }
  return store;
}

Storage::~Storage() {
  Close();
}

Status Storage::Close() {
  // Taking the handle out first makes a second Close do nothing, so the destructor may follow an
  // explicit Close.
  sqlite3* handle = std::exchange(db, nullptr);
  if (handle != nullptr && sqlite3_close(handle) != SQLITE_OK) {
    // sqlite3_close refuses while a statement is still open. The error is read before
    // sqlite3_close_v2, which accepts the handle anyway and frees it once the last statement is
    // finalised.
    util::Error error = sqlite::LastError(handle);
    sqlite3_close_v2(handle);
    return std::unexpected(error);
  }
  return {};
}

Status Storage::migrate() {
  if (auto ok = sqlite::Exec(db, kSchema); !ok) {
    return ok;
  }
  // The whole list runs at each Open and its errors are dropped, since "duplicate column" is the
  // normal outcome on a current file. A new entry must therefore be harmless when repeated. An
  // upgrade that fails for another reason shows up later, when a query naming the column fails to
  // prepare.
  for (const char* upgrade : kUpgrades) {
    (void)sqlite::Exec(db, upgrade);
  }
  return {};
}

Result<model::Group> Storage::CreateGroup(const std::string& name, const std::string& parentID,
                                          std::int64_t sortOrder) {
  model::Group group{.ID = util::NewUUID(),
                     .Name = name,
                     .ParentID = parentID,
                     .SortOrder = sortOrder,
                     .CreatedAt = now(),
                     .UpdatedAt = now()};
  auto stmt = sqlite::Statement::Prepare(
      db,
      "INSERT INTO groups (id, name, parent_id, sort_order, created_at, updated_at) "
      "VALUES (?, ?, ?, ?, ?, ?)");
  if (!stmt) {
    return std::unexpected(stmt.error());
  }
  auto ok =
      stmt->Run(group.ID, group.Name, group.ParentID, group.SortOrder,
                util::FormatTimestamp(group.CreatedAt), util::FormatTimestamp(group.UpdatedAt));
  if (!ok) {
    return std::unexpected(ok.error());
  }
  return group;
}

Result<std::vector<model::Group>> Storage::ListGroups() {
  auto stmt = sqlite::Statement::Prepare(
      db,
      "SELECT id, name, parent_id, sort_order, created_at, updated_at FROM groups "
      "ORDER BY sort_order ASC, name ASC");
  if (!stmt) {
    return std::unexpected(stmt.error());
  }
  std::vector<model::Group> groups;
  for (;;) {
    auto row = stmt->Step();
    if (!row) {
      return std::unexpected(row.error());
    }
    if (!*row) {
      return groups;
    }
    // The group is filled in place. If a column cannot be read, the whole vector is abandoned, so
    // no half-filled group reaches the caller.
    model::Group& g = groups.emplace_back();
    g.SortOrder = stmt->Int(3);
    RowReader read(*stmt);
    read.Text(0, g.ID);
    read.Text(1, g.Name);
    read.Text(2, g.ParentID);
    read.Time(4, g.CreatedAt);
    read.Time(5, g.UpdatedAt);
    if (auto ok = read.Done(); !ok) {
      return std::unexpected(ok.error());
    }
  }
}

Status Storage::SaveHost(model::Host& host) {
  util::TimePoint t = now();
  // An empty ID is what makes a host new. The ID and times are set before anything is stored and
  // stay set if a later step fails; saving the same object again then inserts it under that ID
  // with its first CreatedAt.
  if (host.ID.empty()) {
    host.ID = util::NewUUID();
    host.CreatedAt = t;
  }
  host.UpdatedAt = t;

  // The three secrets are encrypted before the statement is prepared, so a cipher failure leaves
  // the stored row as it was.
  auto password = cipher->Encrypt(host.Password);
  if (!password) {
    return Fail("failed to encrypt password", password.error());
  }
  auto keyContent = cipher->Encrypt(host.KeyContent);
  if (!keyContent) {
    return Fail("failed to encrypt key content", keyContent.error());
  }
  auto passphrase = cipher->Encrypt(host.Passphrase);
  if (!passphrase) {
    return Fail("failed to encrypt passphrase", passphrase.error());
  }

  auto stmt = sqlite::Statement::Prepare(db, kSaveHost);
  if (!stmt) {
    return std::unexpected(stmt.error());
  }
  return stmt->Run(host.ID, host.GroupID, host.Name, host.Address, host.Port, host.Username,
                   host.AuthType, *password, host.KeyPath, *keyContent, *passphrase,
                   host.JumpHostID, host.ColorTag, host.ShellType, host.SortOrder,
                   util::FormatTimestamp(host.CreatedAt), util::FormatTimestamp(host.UpdatedAt),
                   model::EncodeForwards(host.Forwards), host.LogDir,
                   static_cast<std::int64_t>(host.ForwardAgent ? 1 : 0));
}

// Builds a host from the current row of kListHosts. RowReader remembers the first failure and
// ignores later reads, so the columns are read without a check after each and tested once through
// Done.
Result<model::Host> Storage::readHost(const sqlite::Statement& row) const {
  model::Host h;
  std::string passwordEnc, keyContentEnc, passphraseEnc;
  h.Port = row.Int(4);
  h.SortOrder = row.Int(14);
  RowReader read(row);
  read.Text(0, h.ID);
  read.Text(1, h.GroupID);
  read.Text(2, h.Name);
  read.Text(3, h.Address);
  read.Text(5, h.Username);
  read.Text(6, h.AuthType);
  read.Text(7, passwordEnc);
  read.Text(8, h.KeyPath);
  read.Text(9, keyContentEnc);
  read.Text(10, passphraseEnc);
  read.Text(11, h.JumpHostID);
  read.Text(12, h.ColorTag);
  read.Text(13, h.ShellType);
  read.Time(15, h.CreatedAt);
  read.Time(16, h.UpdatedAt);
  std::string forwards;
  read.Text(17, forwards);
  h.Forwards = model::DecodeForwards(forwards);
  read.Text(18, h.LogDir);
  h.ForwardAgent = row.Int(19) != 0;
  // This check comes before decryption, so the cipher is not given text from a row that failed to
  // read.
  if (auto ok = read.Done(); !ok) {
    return std::unexpected(ok.error());
  }
  // A secret that no longer opens (replaced master key, damaged text) is dropped so the host
  // can still be listed and its secret entered again.
  h.Password = cipher->Decrypt(passwordEnc).value_or("");
  h.KeyContent = cipher->Decrypt(keyContentEnc).value_or("");
  h.Passphrase = cipher->Decrypt(passphraseEnc).value_or("");
  return h;
}

Result<std::vector<model::Host>> Storage::ListHosts() {
  auto stmt = sqlite::Statement::Prepare(db, kListHosts);
  if (!stmt) {
    return std::unexpected(stmt.error());
  }
  std::vector<model::Host> hosts;
  for (;;) {
    auto row = stmt->Step();
    if (!row) {
      return std::unexpected(row.error());
    }
    if (!*row) {
      return hosts;
    }
    // The row is turned into a host before the next Step, which would invalidate its columns.
    auto host = readHost(*stmt);
    if (!host) {
      return std::unexpected(host.error());
    }
    hosts.push_back(std::move(*host));
  }
}

Status Storage::UpdateHostsOrder(const std::vector<std::string>& ids) {
  return storeOrder("hosts", "host", ids);
}

// Writes each ID's index as its position: {"b", "a"} gives b 0 and a 1. Rows not in the list keep
// their old number, and an ID that matches no row changes nothing and raises no error. SQLite
// cannot bind a table name, so it is joined into the SQL; callers must pass a fixed name, not user
// input.
Status Storage::storeOrder(std::string_view table, std::string_view row,
                           const std::vector<std::string>& ids) {
  if (auto ok = sqlite::Exec(db, "BEGIN"); !ok) {
    return Fail("failed to begin transaction", ok.error());
  }
  // Runs on every way out; after a successful commit there is nothing left to roll back.
  struct RollbackOnExit {
    sqlite3* db;
    ~RollbackOnExit() { (void)sqlite::Exec(db, "ROLLBACK"); }
  } rollback{db};

  // Declared after the rollback guard, the statement is finalised before the guard runs. One
  // prepared statement serves the whole loop, as Run resets and rebinds it for each ID.
  auto stmt = sqlite::Statement::Prepare(
      db, "UPDATE " + std::string(table) + " SET sort_order = ? WHERE id = ?");
  if (!stmt) {
    return Fail("failed to prepare update statement", stmt.error());
  }
  for (size_t i = 0; i < ids.size(); ++i) {
    auto ok = stmt->Run(static_cast<std::int64_t>(i), ids[i]);
    if (!ok) {
      return Fail("failed to update " + std::string(row) + " " + ids[i] + " sort order",
                  ok.error());
    }
  }
  // If COMMIT fails, its error is captured first; then the guard rolls back the transaction that
  // is still open.
  return sqlite::Exec(db, "COMMIT");
}

Status Storage::DeleteHost(const std::string& id) {
  // The local terminal's entry is recognised by its stored auth_type, not by its ID. An ID that
  // matches no row passes this check, and the delete below then succeeds without removing
  // anything.
  auto query = sqlite::Statement::Prepare(db, "SELECT auth_type FROM hosts WHERE id = ?");
  if (query && query->Bind(id)) {
    auto row = query->Step();
    if (row && *row && query->Text(0).value_or("") == model::auth_type::Local) {
      return Fail(std::string(kLocalHostProtected));
    }
  }
  auto stmt = sqlite::Statement::Prepare(db, "DELETE FROM hosts WHERE id = ?");
  if (!stmt) {
    return std::unexpected(stmt.error());
  }
  return stmt->Run(id);
}

// A missing key and a database error both give the fallback, so callers cannot tell them apart. A
// stored empty value counts as present and is returned as it is.
std::string Storage::GetSetting(const std::string& key, const std::string& fallback) {
  auto stmt = sqlite::Statement::Prepare(db, "SELECT value FROM settings WHERE key = ?");
  if (!stmt || !stmt->Bind(key)) {
    return fallback;
  }
  auto row = stmt->Step();
  if (!row || !*row) {
    return fallback;
  }
  return stmt->Text(0).value_or(fallback);
}

Status Storage::SetSetting(const std::string& key, const std::string& value) {
  // The key is the primary key, so a repeated save replaces the value and its time instead of
  // adding a row.
  auto stmt = sqlite::Statement::Prepare(
      db,
      "INSERT INTO settings (key, value, updated_at) VALUES (?, ?, ?) "
      "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at");
  if (!stmt) {
    return std::unexpected(stmt.error());
  }
  return stmt->Run(key, value, util::FormatTimestamp(now()));
}

}  // namespace corvane::storage
