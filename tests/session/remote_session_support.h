#pragma once

#include <memory>
#include <string>

#include "core/ssh/ssh_test_support.h"
#include "session/terminal_session.h"
#include "support/sshd.h"
#include "support/wait.h"

namespace corvane::testing {

// A session of the fixture's server, started and connected (or, when it cannot connect, as far
// as it got: callers assert isConnected). Its known_hosts goes into `dir`.
inline std::shared_ptr<session::TerminalSession> ConnectedSession(SshServer& server,
                                                                  const std::filesystem::path& dir,
                                                                  const std::string& keyName) {
  auto key = server.MakeUserKey(keyName, "ed25519", false, "");
  auto s = session::NewTerminalSession(ssh::testing::keyHost(server, key));
  s->dialOptions = ssh::testing::trustingOptions(server, dir);
  s->Start();
  // Generous: under a sanitizer beside the transfer tests a start takes several seconds.
  WaitFor([&] { return s->isConnected(); }, std::chrono::seconds(30));
  return s;
}

}  // namespace corvane::testing
