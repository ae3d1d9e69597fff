#pragma once

#include <optional>
#include <string>

#include "core/storage/sqlite.h"
#include "core/util/error.h"
#include "core/util/timestamp.h"

namespace corvane::storage {

// Reads the columns of one row, keeping the first read error and skipping the rest after it.
class RowReader {
 public:
  explicit RowReader(const sqlite::Statement& row) : row(row) {}

  void Text(int column, std::string& out) {
    if (error) {
      return;
    }
    if (auto text = row.Text(column)) {
      out = std::move(*text);
    } else {
      error = text.error();
    }
  }

  void Time(int column, util::TimePoint& out) {
    std::string text;
    Text(column, text);
    if (error) {
      return;
    }
    if (auto parsed = util::ParseTimestamp(text)) {
      out = *parsed;
    } else {
      error = parsed.error();
    }
  }

  util::Status Done() const {
    if (error) {
      return std::unexpected(*error);
    }
    return {};
  }

 private:
  const sqlite::Statement& row;
  std::optional<util::Error> error;
};

}  // namespace corvane::storage
