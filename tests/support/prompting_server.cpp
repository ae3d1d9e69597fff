/*
 * Runs a Python SSH server as a child process and scripts its login dialogue. The constructor
 * makes a host key, writes the script into the temporary directory, passes the rounds as a JSON
 * argument and waits until the port accepts connections. Setup failures are reported as test
 * expectations, so a test should check Started before it connects. The destructor kills and reaps
 * the child.
 */
#include "support/prompting_server.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/echo_server.h"
#include "support/process.h"

namespace corvane::testing {
namespace {

// The round counter starts at 0 with the first challenge and moves on after correct answers. With
// two rounds, the first success makes it 1 and sends challenge 1; the second makes it 2, which
// equals the number of rounds and grants the login. An empty round expects an empty list of
// answers.
constexpr const char* kScript = R"(import asyncio, json, sys
import asyncssh

port, host_key, rounds = int(sys.argv[1]), sys.argv[2], json.loads(sys.argv[3])

def challenge(i):
    r = rounds[i]
    return (r['name'], r['instruction'], '', [(p['text'], p['echo']) for p in r['prompts']])

class Server(asyncssh.SSHServer):
    def begin_auth(self, username):
        return True
    def password_auth_supported(self):
        return False
    def public_key_auth_supported(self):
        return False
    def kbdint_auth_supported(self):
        return True
    def get_kbdint_challenge(self, username, lang, submethods):
        self.round = 0
        return challenge(0)
    def validate_kbdint_response(self, username, responses):
        expected = [p['expected'] for p in rounds[self.round]['prompts']]
        if list(responses) != expected:
            return False
        self.round += 1
        return True if self.round == len(rounds) else challenge(self.round)

async def main():
    await asyncssh.listen('127.0.0.1', port, server_host_keys=[host_key],
                          server_factory=Server)
    await asyncio.Event().wait()

asyncio.run(main())
)";

// The keys written here must match those the script reads from its third argument.
std::string roundsJson(const std::vector<PromptRound>& rounds) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& r : rounds) {
    nlohmann::json prompts = nlohmann::json::array();
    for (const auto& p : r.prompts) {
      prompts.push_back({{"text", p.text}, {"echo", p.echo}, {"expected", p.expected}});
    }
    list.push_back({{"name", r.name}, {"instruction", r.instruction}, {"prompts", prompts}});
  }
  return list.dump();
}

bool accepts(int port) {
  int fd = ConnectLocal(port);
  if (fd < 0) {
    return false;
  }
  ::close(fd);
  return true;
}

}  // namespace

PromptingServer::PromptingServer(const std::vector<PromptRound>& rounds) {
  const std::string key = (dir.Path() / "host_key").string();
  auto keygen = RunCommand({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key});
  EXPECT_EQ(keygen.status, 0) << keygen.output;
  const std::string script = (dir.Path() / "server.py").string();
  std::ofstream(script) << kScript;
  port = FreeLocalPort();
  const std::string portText = std::to_string(port);
  const std::string json = roundsJson(rounds);
  pid = ::fork();
  // The child asks to be killed when the thread that forked it ends, so the server does not
  // outlive a crashed test. If exec fails, _exit leaves without running the test program's exit
  // handlers.
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The distribution's interpreter, which has the distribution's AsyncSSH.
    ::execl("/usr/bin/python3", "python3", "-W", "ignore", script.c_str(), portText.c_str(),
            key.c_str(), json.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Up to 1000 tries with 10 ms pauses, so about ten seconds; a probe connection is closed at
  // once.
  for (int i = 0; i < 1000 && pid > 0 && !started; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    started = accepts(port);
  }
  EXPECT_TRUE(started) << "the AsyncSSH server did not start listening";
}

PromptingServer::~PromptingServer() {
  if (pid > 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
}

std::string PromptingServer::KnownHostsLine() const {
  std::string pub = ReadBytes(dir.Path() / "host_key.pub");
  // Cuts at the second space: "ssh-ed25519 AAAA me" becomes "ssh-ed25519 AAAA", without the key's
  // comment.
  std::string blob = pub.substr(0, pub.find(' ', pub.find(' ') + 1));
  return "[127.0.0.1]:" + std::to_string(port) + " " + blob;
}

}  // namespace corvane::testing
