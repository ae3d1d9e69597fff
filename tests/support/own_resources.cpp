#include "support/own_resources.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace corvane::testing {

size_t OpenFds() {
  return static_cast<size_t>(
      std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

size_t ThreadsNamed(const std::string& name) {
  size_t count = 0;
  std::error_code ignored;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ignored)) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    count += comm == name ? 1 : 0;
  }
  return count;
}

size_t DirectoryWatches() {
  size_t count = 0;
  std::error_code ignored;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fdinfo", ignored)) {
    std::ifstream info(fd.path());
    for (std::string line; std::getline(info, line);) {
      count += line.starts_with("inotify wd:") ? 1 : 0;
    }
  }
  return count;
}

}  // namespace corvane::testing
