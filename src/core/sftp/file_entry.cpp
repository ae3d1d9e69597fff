/*
 * Builds directory listing rows from the attributes a server sent, orders them and turns them into
 * JSON. MakeEntry fills a whole row, keeping the size both as a number and as text, and
 * SortEntries then reorders finished rows in place.
 */
#include "core/sftp/file_entry.h"

#include <sys/stat.h>

#include <algorithm>
#include <numeric>

#include "core/sftp/format_size.h"
#include "core/sftp/remote_path.h"
#include "core/util/text.h"

namespace corvane::sftp {

std::string ModeText(std::uint32_t mode) {
  // Each type letter stands for one flag; a device of either kind is "D", a character device
  // also "c".
  unsigned type = mode & S_IFMT;
  // Each slot pairs with the letter at the same index below, so both must change together. A
  // character device with mode 0620 sets slots 5 and 10 and gives "Dcrw--w----".
  bool flags[13] = {
      type == S_IFDIR,
      false,
      false,
      false,
      type == S_IFLNK,
      type == S_IFBLK || type == S_IFCHR,
      type == S_IFIFO,
      type == S_IFSOCK,
      (mode & S_ISUID) != 0,
      (mode & S_ISGID) != 0,
      type == S_IFCHR,
      (mode & S_ISVTX) != 0,
      false,
  };
  static constexpr char letters[] = "dalTLDpSugct?";
  std::string text;
  for (size_t i = 0; i < 13; ++i) {
    if (flags[i]) {
      text.push_back(letters[i]);
    }
  }
  // The dash appears only when no letter was set: a regular file with mode 04755 gives
  // "urwxr-xr-x".
  if (text.empty()) {
    text = "-";
  }
  static constexpr char rwx[] = "rwxrwxrwx";
  for (int bit = 0; bit < 9; ++bit) {
    text.push_back((mode & (1u << (8 - bit))) != 0 ? rwx[bit] : '-');
  }
  return text;
}

FileEntry MakeEntry(const std::string& dir, const std::string& name,
                    const protocol::FileAttrs& attrs) {
  FileEntry e;
  e.Name = name;
  e.Path = JoinPath(dir, name);
  // Attributes the server left out are zero, which gives a size of 0 and a time at the epoch.
  e.Size = static_cast<std::int64_t>(attrs.size);
  e.IsDir = attrs.IsDir();
  e.Mode = ModeText(attrs.permissions);
  e.ModTime = std::chrono::system_clock::from_time_t(static_cast<std::time_t>(attrs.mtime));
  e.SizeHuman = FormatSize(e.Size, e.IsDir);
  return e;
}

void SortEntries(std::vector<FileEntry>& entries) {
  // Lower-casing is the costly part, so each name is lowered once rather than per comparison.
  std::vector<std::string> keys;
  keys.reserve(entries.size());
  for (const auto& e : entries) {
    keys.push_back(util::ToLower(e.Name));
  }
  std::vector<size_t> order(entries.size());
  std::iota(order.begin(), order.end(), 0);
  // Indexes are sorted rather than entries, so keys and entries stay aligned. Names that differ
  // only in case, such as "A" and "a", keep their listed order.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (entries[a].IsDir != entries[b].IsDir) {
      return entries[a].IsDir;
    }
    return keys[a] < keys[b];
  });
  std::vector<FileEntry> sorted;
  sorted.reserve(entries.size());
  for (size_t i : order) {
    // Each index occurs once in `order`, so no entry is moved from twice.
    sorted.push_back(std::move(entries[i]));
  }
  entries = std::move(sorted);
}

void to_json(nlohmann::json& out, const FileEntry& entry) {
  out = nlohmann::json{{"name", entry.Name},
                       {"path", entry.Path},
                       {"size", entry.Size},
                       {"size_human", entry.SizeHuman},
                       {"mode", entry.Mode},
                       {"is_dir", entry.IsDir},
                       {"mod_time", std::chrono::system_clock::to_time_t(entry.ModTime)}};
}

}  // namespace corvane::sftp
