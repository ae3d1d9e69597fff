/*
 * Decides whether two directory listings differ, so that a quiet refresh can leave the shown rows
 * alone, and turns typed text into an entry name or a message saying why it is refused.
 */
#include "session/file_panel.h"

#include "core/util/text.h"

namespace corvane::session {

bool fileEntriesEqual(const std::vector<sftp::FileEntry>& a,
                      const std::vector<sftp::FileEntry>& b) {
  // The four-iterator form compares lengths as well, so a listing that merely gained or lost its
  // last row counts as different.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const sftp::FileEntry& x, const sftp::FileEntry& y) {
                      return x.Name == y.Name && x.Path == y.Path && x.Size == y.Size &&
                             x.IsDir == y.IsDir && x.Mode == y.Mode && x.ModTime == y.ModTime;
                    });
}

util::Result<std::string> validateNewEntryName(std::string_view name, std::string_view label) {
  std::string clean(util::TrimSpace(name));
  const std::string l(label);
  if (clean.empty()) {
    return util::Fail("请输入" + l);
  }
  // Tested after trimming, so " .. " is refused as well.
  if (clean == "." || clean == "..") {
    return util::Fail(l + "不能为 . 或 ..");
  }
  if (clean.find_first_of("/\\") != std::string::npos) {
    return util::Fail(l + "不能包含路径分隔符");
  }
  if (clean.find('\0') != std::string::npos) {
    return util::Fail(l + "包含非法字符");
  }
  return clean;
}

}  // namespace corvane::session
