/*
 * Runs ssh-agent as a child process, loads keys into it with ssh-add, and ends it with the object.
 */
#include "support/ssh_agent.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/process.h"

namespace corvane::testing {

SshAgent::SshAgent(const std::filesystem::path& dir, const std::vector<std::filesystem::path>& keys)
    : socket((dir / "agent.sock").string()) {
  // The -D option keeps the agent in the foreground, so pid is the agent itself and the destructor
  // can reap it.
  pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::execlp("ssh-agent", "ssh-agent", "-D", "-a", socket.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // ssh-add needs the socket, so wait for it, up to 500 × 10 ms.
  for (int i = 0; i < 500 && !std::filesystem::exists(socket); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (const auto& key : keys) {
    auto added = RunCommand({"env", "SSH_AUTH_SOCK=" + socket, "ssh-add", "-q", key.string()});
    EXPECT_EQ(added.status, 0) << added.output;
  }
}

SshAgent::~SshAgent() {
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace corvane::testing
