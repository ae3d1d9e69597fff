/*
 * Looks a program up by trying the directories of PATH in order and returning the first path that
 * may be executed.
 */
#include "platform/process.h"

#include <unistd.h>

#include <cstdlib>

namespace corvane::platform {
namespace {

bool executable(const std::string& path) {
  return ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::string> FindOnPath(std::string_view name) {
  if (name.empty()) {
    return std::nullopt;
  }
  if (name.find('/') != std::string_view::npos) {
    std::string path(name);
    return executable(path) ? std::optional(path) : std::nullopt;
  }
  const char* raw = std::getenv("PATH");
  // The fallback is for an unset PATH only; one that is set but empty finds nothing.
  std::string_view dirs = raw != nullptr ? raw : "/usr/local/bin:/usr/bin:/bin";
  while (!dirs.empty()) {
    size_t colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
    // An empty entry means the current directory: "/bin::/usr/bin" tries /bin, then ".", then
    // /usr/bin.
    std::string path = std::string(dir.empty() ? "." : dir) + "/" + std::string(name);
    if (executable(path)) {
      return path;
    }
  }
  return std::nullopt;
}

}  // namespace corvane::platform
