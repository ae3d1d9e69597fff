/*
 * Logs in to a test SSH server twice, with agent forwarding on and then off, and checks through
 * the remote shell whether the local agent's key can be listed there. The login key and the key in
 * the agent differ, so the fingerprint looked for is not that of the login.
 */
#include "session/agent_forward.h"

#include <gtest/gtest.h>

#include <csignal>

#include "core/ssh/ssh_test_support.h"
#include "session/terminal_session.h"
#include "support/process.h"
#include "support/ssh_agent.h"
#include "support/sshd.h"
#include "support/wait.h"

namespace corvane::session {
namespace {

using namespace std::chrono_literals;
using corvane::testing::SshServer;

// What `ssh-add -l` shows for the key: its SHA-256 fingerprint.
std::string fingerprintOf(const std::filesystem::path& key) {
  auto listed = testing::RunCommand({"ssh-keygen", "-lf", key.string() + ".pub"});
  std::string text = listed.output;
  auto start = text.find("SHA256:");
  // Cuts from SHA256: up to the next space. If no fingerprint is found, the fallback text makes
  // the forwarded round fail instead of matching by accident.
  return start == std::string::npos ? "unreadable fingerprint"
                                    : text.substr(start, text.find(' ', start) - start);
}

TEST(AgentForwardTest, TheServerUsesTheLocalAgentOnlyForAHostThatForwardsIt) {
  std::signal(SIGPIPE, SIG_IGN);
  SshServer server;
  testing::TempDir dir;
  auto login = server.MakeUserKey("id_login", "ed25519", false, "");
  auto carried = server.MakeUserKey("id_carried", "ed25519", false, "", false);
  testing::SshAgent agent(dir.Path(), {carried});
  for (bool forwarded : {true, false}) {
    SCOPED_TRACE(forwarded ? "forwarded" : "not forwarded");
    auto host = ssh::testing::keyHost(server, login);
    host->ForwardAgent = forwarded;
    auto s = NewTerminalSession(host);
    s->dialOptions = ssh::testing::trustingOptions(server, dir.Path());
    s->dialOptions.agentSocket = agent.socket;
    s->Start();
    ASSERT_TRUE(testing::WaitFor([&] { return s->isConnected(); }, 30s));
    std::shared_ptr<ssh::TerminalConn> shell;
    std::shared_ptr<toolkit::terminal::View> term;
    {
      // Copies the shared pointers under the session's lock, so the waits below run without
      // holding it.
      std::lock_guard lock(s->mu);
      shell = s->TermConn;
      term = s->Term;
    }
    // The terminal may echo the typed line, but that holds $((6*7)); listed-42 appears once the
    // shell has run the echo, after ssh-add has finished.
    ASSERT_TRUE(shell->Write("ssh-add -l; echo listed-$((6*7))\n"));
    ASSERT_TRUE(testing::WaitFor(
        [&] { return term->ScreenText().find("listed-42") != std::string::npos; }, 20s));
    // One comparison serves both rounds: the fingerprint must be present when forwarded and absent
    // when not.
    EXPECT_EQ(term->ScreenText().find(fingerprintOf(carried)) != std::string::npos, forwarded)
        << term->ScreenText();
    s->Disconnect();
  }
}

}  // namespace
}  // namespace corvane::session
