#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "core/sftp/protocol.h"
#include "core/util/timestamp.h"

namespace corvane::sftp {

// One row of a directory listing, remote or local.
struct FileEntry {
  std::string Name;
  std::string Path;
  std::int64_t Size = 0;
  std::string SizeHuman;
  std::string Mode;  // compared for equality only
  bool IsDir = false;
  util::TimePoint ModTime{};
};

// A POSIX st_mode as text: type letters in the order "dalTLDpSugct?" (or "-"), then "rwxrwxrwx"
// with "-" for clear bits. "drwxr-xr-x", "Lrwxrwxrwx", "-rw-r--r--".
std::string ModeText(std::uint32_t mode);

// The entry for `name` in the directory `dir`, from what the server listed.
FileEntry MakeEntry(const std::string& dir, const std::string& name,
                    const protocol::FileAttrs& attrs);

// Directories first, then by the full Unicode lower case of the name, byte by byte.
void SortEntries(std::vector<FileEntry>& entries);

void to_json(nlohmann::json& out, const FileEntry& entry);

}  // namespace corvane::sftp
