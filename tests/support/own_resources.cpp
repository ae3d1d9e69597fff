/*
 * Counts what the test process itself holds, by reading its own entries under /proc, so that a
 * test can compare before and after.
 */
#include "support/own_resources.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace corvane::testing {

size_t OpenFds() {
  return static_cast<size_t>(
      std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

// Linux keeps at most 15 characters of a thread name, so a longer argument matches nothing. A
// thread that ends during the listing reads as an empty name.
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

namespace {

// The lines of this process's inotify watches, "inotify wd:1 ino:a8c sdev:... mask:...".
std::vector<std::string> inotifyWatches() {
  std::vector<std::string> watches;
  std::error_code ignored;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fdinfo", ignored)) {
    std::ifstream info(fd.path());
    for (std::string line; std::getline(info, line);) {
      if (line.starts_with("inotify wd:")) {
        watches.push_back(line);
      }
    }
  }
  return watches;
}

}  // namespace

size_t DirectoryWatches() {
  return inotifyWatches().size();
}

bool WatchesDirectory(const std::filesystem::path& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) {
    return false;
  }
  std::ostringstream inode;
  // The kernel prints inodes in hex: inode 2700 gives " ino:a8c ". The trailing space keeps it
  // from matching a longer number such as a8cf.
  inode << " ino:" << std::hex << st.st_ino << " ";
  return std::ranges::any_of(inotifyWatches(), [&](const std::string& line) {
    return line.find(inode.str()) != std::string::npos;
  });
}

}  // namespace corvane::testing
