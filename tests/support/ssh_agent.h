#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::testing {

// A throwaway ssh-agent listening in `dir`, holding the given keys.
class SshAgent {
 public:
  SshAgent(const std::filesystem::path& dir, const std::vector<std::filesystem::path>& keys);
  ~SshAgent();
  SshAgent(const SshAgent&) = delete;
  SshAgent& operator=(const SshAgent&) = delete;

  const std::string socket;

 private:
  pid_t pid = -1;
};

}  // namespace corvane::testing
