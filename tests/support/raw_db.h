#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::testing {

// A second, plain connection to a database file, for setting up layouts and faults and for
// looking at what was stored, independent of the code under test.
class RawDb {
 public:
  explicit RawDb(const std::filesystem::path& file);
  ~RawDb();
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  void Exec(const std::string& sql);
  // Every row of the query, each row's columns joined by '|' (NULL shows as "NULL").
  std::vector<std::string> Rows(const std::string& sql);

 private:
  sqlite3* db = nullptr;
};

}  // namespace corvane::testing
