/*
 * Reads a process's command name and working directory from its entry in /proc.
 */
#include "platform/process_info.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace corvane::platform {
namespace {

std::filesystem::path procEntry(pid_t pid, const char* name) {
  return std::filesystem::path("/proc") / std::to_string(pid) / name;
}

}  // namespace

std::string ProcessName(pid_t pid) {
  if (pid <= 0) {
    return {};
  }
  std::ifstream comm(procEntry(pid, "comm"));
  std::string name;
  // Drops the line's newline; if the file did not open, the name stays empty.
  std::getline(comm, name);
  return name;
}

std::string ProcessWorkingDir(pid_t pid) {
  if (pid <= 0) {
    return {};
  }
  std::error_code error;
  // With the error code, a vanished process or denied access gives an empty result and no
  // exception.
  std::filesystem::path dir = std::filesystem::read_symlink(procEntry(pid, "cwd"), error);
  return error ? std::string() : dir.string();
}

}  // namespace corvane::platform
