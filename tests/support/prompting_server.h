#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/temp_home.h"

namespace corvane::testing {

// One round of a server's keyboard-interactive prompts and the answers it takes.
struct PromptRound {
  std::string name;
  std::string instruction;
  struct Prompt {
    std::string text;
    bool echo = false;
    std::string expected;
  };
  std::vector<Prompt> prompts;  // none: an empty round, answered with nothing
};

// An SSH server (AsyncSSH, the system's python3) on 127.0.0.1 that logs in through
// keyboard-interactive only, putting the rounds in order; any wrong answer refuses the attempt.
class PromptingServer {
 public:
  explicit PromptingServer(const std::vector<PromptRound>& rounds);
  ~PromptingServer();
  PromptingServer(const PromptingServer&) = delete;
  PromptingServer& operator=(const PromptingServer&) = delete;

  bool Started() const { return started; }
  int Port() const { return port; }
  // "[127.0.0.1]:port ssh-ed25519 AAAA…"
  std::string KnownHostsLine() const;

 private:
  TempDir dir;
  int port = 0;
  pid_t pid = -1;
  bool started = false;
};

}  // namespace corvane::testing
