#pragma once

#include <sys/types.h>

#include <string>

namespace corvane::platform {

// What the system tells about a running process; empty when it is gone or not ours to see.
// Reads of /proc, which never wait on a disk or the network.
std::string ProcessName(pid_t pid);
std::string ProcessWorkingDir(pid_t pid);

}  // namespace corvane::platform
