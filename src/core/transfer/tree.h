#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/sftp/client.h"
#include "core/transfer/task.h"

namespace corvane::transfer {

// What copying a folder takes from it: its directories, each listed before what it holds, and
// its regular files with their sizes, as "/"-separated paths relative to the folder.
//
// Symbolic links inside the folder are left out, whether they point at a file or a directory,
// inside the tree or outside it: following one could copy what lies outside the folder (or loop),
// and recreating one could leave a link at the target that points somewhere else there. Devices,
// pipes and sockets are left out too: they have no content to copy.
struct Tree {
  struct File {
    std::string path;
    std::uint64_t size = 0;
  };
  std::vector<std::string> dirs;
  std::vector<File> files;
  std::uint64_t totalBytes = 0;
};

// Both stop with "任务已被取消" between directories once the task is cancelled.
util::Result<Tree> WalkLocal(const std::string& root, const Task& task);
util::Result<Tree> WalkRemote(sftp::Client& client, const std::string& root, const Task& task);

}  // namespace corvane::transfer
