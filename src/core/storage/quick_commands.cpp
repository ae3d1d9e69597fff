/*
 * Saves, lists, reorders and deletes quick commands through prepared statements on the database
 * handle that Storage owns. An empty ID marks a command as new; saving then writes the ID,
 * creation time and stored position back into the caller's object. Listing gives either the
 * complete list or the first error.
 */
#include <chrono>

#include "core/storage/row_reader.h"
#include "core/storage/storage.h"
#include "core/util/uuid.h"

namespace corvane::storage {
namespace {

// A new row goes one past the highest position: after 0, 1 and 4 it gets 5, and in an empty table
// MAX is NULL, so it gets 0. The conflict branch leaves sort_order and created_at alone, so an
// edit neither moves a command nor changes its age.
constexpr const char* kSaveQuickCommand = R"sql(
INSERT INTO quick_commands (id, group_id, title, command, group_name, send_enter, sort_order,
                            created_at)
VALUES (?, '', ?, ?, ?, ?,
        COALESCE((SELECT MAX(sort_order) + 1 FROM quick_commands), 0), ?)
ON CONFLICT(id) DO UPDATE SET
  title = excluded.title, command = excluded.command, group_name = excluded.group_name,
  send_enter = excluded.send_enter
RETURNING sort_order
)sql";

// The columns added by the upgrades may hold NULL, which RowReader refuses for text; COALESCE
// supplies a value first.
constexpr const char* kListQuickCommands = R"sql(
SELECT id, title, command, COALESCE(group_name, ''), COALESCE(send_enter, 1),
       COALESCE(sort_order, 0), created_at
FROM quick_commands ORDER BY sort_order ASC, created_at ASC
)sql";

}  // namespace

util::Status Storage::SaveQuickCommand(model::QuickCommand& command) {
  if (command.ID.empty()) {
    command.ID = util::NewUUID();
    command.CreatedAt = std::chrono::system_clock::now();
  }
  auto stmt = sqlite::Statement::Prepare(db, kSaveQuickCommand);
  if (!stmt) {
    return std::unexpected(stmt.error());
  }
  if (auto bound = stmt->Bind(command.ID, command.Title, command.Command, command.Group,
                              std::int64_t{command.SendEnter ? 1 : 0},
                              util::FormatTimestamp(command.CreatedAt));
      !bound) {
    return bound;
  }
  auto row = stmt->Step();
  if (!row) {
    return std::unexpected(row.error());
  }
  // The position must be read while the returned row is current, because Run below steps past it
  // to finish the statement.
  if (*row) {
    command.SortOrder = stmt->Int(0);
  }
  return stmt->Run();
}

util::Result<std::vector<model::QuickCommand>> Storage::ListQuickCommands() {
  auto stmt = sqlite::Statement::Prepare(db, kListQuickCommands);
  if (!stmt) {
    return std::unexpected(stmt.error());
  }
  std::vector<model::QuickCommand> commands;
  for (;;) {
    auto row = stmt->Step();
    if (!row) {
      return std::unexpected(row.error());
    }
    if (!*row) {
      return commands;
    }
    model::QuickCommand& c = commands.emplace_back();
    c.SendEnter = stmt->Int(4) != 0;
    c.SortOrder = stmt->Int(5);
    RowReader read(*stmt);
    read.Text(0, c.ID);
    read.Text(1, c.Title);
    read.Text(2, c.Command);
    read.Text(3, c.Group);
    read.Time(6, c.CreatedAt);
    if (auto ok = read.Done(); !ok) {
      return std::unexpected(ok.error());
    }
  }
}

util::Status Storage::UpdateQuickCommandsOrder(const std::vector<std::string>& ids) {
  return storeOrder("quick_commands", "quick command", ids);
}

util::Status Storage::DeleteQuickCommand(const std::string& id) {
  auto stmt = sqlite::Statement::Prepare(db, "DELETE FROM quick_commands WHERE id = ?");
  if (!stmt) {
    return std::unexpected(stmt.error());
  }
  return stmt->Run(id);
}

}  // namespace corvane::storage
