#include "core/transfer/free_name.h"

#include <sys/stat.h>

#include <array>
#include <filesystem>

namespace corvane::transfer {
namespace {

// Compressed archives whose two parts name the type together: "a (1).tar.gz", not "a.tar (1).gz".
constexpr std::array<std::string_view, 6> kArchiveSuffixes{".tar.gz",  ".tar.bz2", ".tar.xz",
                                                           ".tar.zst", ".tar.lz",  ".tar.Z"};

// Where the extension starts; the name's length when it has none. A leading dot marks a hidden
// name, not an extension.
size_t extensionStart(std::string_view name) {
  for (std::string_view suffix : kArchiveSuffixes) {
    if (name.size() > suffix.size() && name.ends_with(suffix)) {
      return name.size() - suffix.size();
    }
  }
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 || dot + 1 == name.size() ? name.size() : dot;
}

bool entryExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string NumberedName(std::string_view name, int n, bool folder) {
  size_t split = folder ? name.size() : extensionStart(name);
  return std::string(name.substr(0, split)) + " (" + std::to_string(n) + ")" +
         std::string(name.substr(split));
}

std::string FreeLocalPath(const std::string& dir, const std::string& name, bool folder) {
  const std::filesystem::path base(dir);
  std::string path = (base / name).string();
  for (int n = 1; entryExists(path); ++n) {
    path = (base / NumberedName(name, n, folder)).string();
  }
  return path;
}

}  // namespace corvane::transfer
