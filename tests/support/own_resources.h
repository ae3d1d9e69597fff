#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace corvane::testing {

// How many file descriptors this process has open (the listing's own among them, every time).
size_t OpenFds();

// How many of this process's threads run under that name (as the system shows it).
size_t ThreadsNamed(const std::string& name);

// How many directories this process watches for changes (inotify watches over all its fds).
size_t DirectoryWatches();
// Whether one of them is on this directory.
bool WatchesDirectory(const std::filesystem::path& dir);

}  // namespace corvane::testing
