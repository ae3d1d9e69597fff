/*
 * Gives tests direct SQL access to a database file over a connection of its own, reporting SQLite
 * errors as test failures that do not stop the test.
 */
#include "support/raw_db.h"

#include <gtest/gtest.h>

namespace corvane::testing {

RawDb::RawDb(const std::filesystem::path& file) {
  EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
}

RawDb::~RawDb() {
  sqlite3_close(db);
}

void RawDb::Exec(const std::string& sql) {
  char* message = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
      << (message ? message : "") << "\n"
      << sql;
  sqlite3_free(message);
}

std::vector<std::string> RawDb::Rows(const std::string& sql) {
  std::vector<std::string> rows;
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  // A failed prepare leaves stmt null, so the result is empty.
  while (stmt != nullptr && sqlite3_step(stmt) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
      // Columns 1, NULL and x become "1|NULL|x"; a NULL and the text "NULL" look alike.
      row += (i ? "|" : "") + std::string(text ? text : "NULL");
    }
    rows.push_back(row);
  }
  sqlite3_finalize(stmt);
  return rows;
}

}  // namespace corvane::testing
