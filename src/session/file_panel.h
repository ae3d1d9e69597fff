#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/sftp/file_entry.h"
#include "core/util/error.h"
#include "core/util/timestamp.h"

namespace corvane::session {

// How a file-panel refresh runs; when requests merge, the lower value wins.
enum fileRefreshMode {
  fileRefreshExplicit = 0,    // asked for by the user: shows loading and any failure
  fileRefreshBackground = 1,  // a quiet listing, applied only when the rows differ
  fileRefreshProbe = 2,       // a quiet listing only when the directory's time changed
};

// What a refresh run did: whether the panel now shows something else, and its failure if any.
struct RefreshOutcome {
  bool changed = false;
  std::optional<util::Error> error;
};

// A directory's modification time as a status query read it. Servers report whole seconds, so
// a time read within the second it names may hide a change made later in that second: only a
// time read well after it ("settled") proves that a listing taken then missed nothing. Our own
// clock stands in for the server's, with a margin for a small difference between them.
struct DirTimeReading {
  util::TimePoint modTime;
  util::TimePoint readAt;
  bool settled() const { return readAt - modTime >= std::chrono::seconds(2); }
};

using RefreshCallback = std::function<void(bool changed, const std::optional<util::Error>& err)>;

struct CreatedEntry {
  std::string fullPath;
  std::string cleanName;
};

// Equal when the rows match position by position in everything but the size text.
bool fileEntriesEqual(const std::vector<sftp::FileEntry>& a, const std::vector<sftp::FileEntry>& b);

// The name without surrounding blanks, or why it cannot name an entry; `label` ("文件名称",
// "目录名称") is inserted into the message.
util::Result<std::string> validateNewEntryName(std::string_view name, std::string_view label);

}  // namespace corvane::session
