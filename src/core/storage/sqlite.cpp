/*
 * Wraps SQLite calls so that failures come back as error values and statements clean up after
 * themselves. A statement is prepared, bound, then stepped; columns may be read only after Step
 * returns true and before the next Step. LastError reads the connection's latest message, so it
 * has to be called before another call on that connection replaces it.
 */
#include "core/storage/sqlite.h"

namespace corvane::storage::sqlite {

util::Error LastError(sqlite3* db) {
  return util::Error(sqlite3_errmsg(db));
}

util::Status Exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    util::Error error(message != nullptr ? message : sqlite3_errmsg(db));
    sqlite3_free(message);
    return std::unexpected(error);
  }
  return {};
}

util::Result<Statement> Statement::Prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  // Only the first statement in the text is compiled, since the tail pointer is null; Exec is the
  // one for several at once.
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) !=
      SQLITE_OK) {
    sqlite3_finalize(stmt);
    return std::unexpected(LastError(db));
  }
  return Statement(db, stmt);
}

// The source gives up its pointer, so only one object finalises the statement; finalising null
// does nothing.
Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) {
  other.stmt_ = nullptr;
}

Statement::~Statement() {
  sqlite3_finalize(stmt_);
}

util::Result<bool> Statement::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) {
    return true;
  }
  if (rc == SQLITE_DONE) {
    return false;
  }
  return std::unexpected(LastError(db_));
}

util::Status Statement::Run() {
  // Rows that turn up are stepped over and dropped, so this also finishes a RETURNING statement.
  auto row = Step();
  while (row && *row) {
    row = Step();
  }
  if (!row) {
    return std::unexpected(row.error());
  }
  return {};
}

util::Result<std::string> Statement::Text(int column) const {
  if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) {
    return util::Fail("cannot read column \"" + std::string(sqlite3_column_name(stmt_, column)) +
                      "\": NULL where text is required");
  }
  // The text is fetched before its length, so that the byte count refers to the UTF-8 form just
  // produced.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::int64_t Statement::Int(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

int Statement::bindOne(int index, std::string_view value) {
  // A null data pointer would bind NULL; an empty field must be stored as the empty text.
  const char* data = value.data() != nullptr ? value.data() : "";
  // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary such as a formatted timestamp may
  // be gone before Step runs.
  return sqlite3_bind_text(stmt_, index, data, static_cast<int>(value.size()), SQLITE_TRANSIENT);
}

int Statement::bindOne(int index, std::int64_t value) {
  return sqlite3_bind_int64(stmt_, index, value);
}

util::Status Statement::check(int rc) const {
  if (rc != SQLITE_OK) {
    return std::unexpected(LastError(db_));
  }
  return {};
}

}  // namespace corvane::storage::sqlite
