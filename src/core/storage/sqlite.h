#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/error.h"

// A thin RAII layer over SQLite's C interface: statements are finalised on every way out and
// values always travel as bound parameters.
namespace corvane::storage::sqlite {

util::Error LastError(sqlite3* db);

// Runs one or more statements that take no parameters.
util::Status Exec(sqlite3* db, const char* sql);

class Statement {
 public:
  static util::Result<Statement> Prepare(sqlite3* db, std::string_view sql);

  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  ~Statement();

  // Binds the values to parameters 1..n, after clearing what an earlier run left behind.
  template <class... Values>
  util::Status Bind(const Values&... values) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    int index = 0;
    int rc = SQLITE_OK;
    ((rc = rc == SQLITE_OK ? bindOne(++index, values) : rc), ...);
    return check(rc);
  }

  // True when a row is ready to be read, false when the statement has finished.
  util::Result<bool> Step();

  // Steps a statement that returns no rows to completion.
  util::Status Run();

  // Binds the values, then runs.
  template <class... Values>
  util::Status Run(const Values&... values) {
    if (auto bound = Bind(values...); !bound) {
      return bound;
    }
    return Run();
  }

  // A text column; NULL is a read error that names the column.
  util::Result<std::string> Text(int column) const;
  std::int64_t Int(int column) const;

 private:
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  int bindOne(int index, std::string_view value);
  int bindOne(int index, const std::string& value) {
    return bindOne(index, std::string_view(value));
  }
  int bindOne(int index, const char* value) { return bindOne(index, std::string_view(value)); }
  int bindOne(int index, std::int64_t value);
  util::Status check(int rc) const;

  sqlite3* db_;
  sqlite3_stmt* stmt_;
};

}  // namespace corvane::storage::sqlite
