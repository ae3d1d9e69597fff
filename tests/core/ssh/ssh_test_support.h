#pragma once

#include <fstream>
#include <memory>
#include <string>

#include "core/ssh/client.h"
#include "support/sshd.h"

namespace corvane::ssh::testing {

// A host for the fixture's server, logging in as the current user with a key file.
inline std::shared_ptr<model::Host> keyHost(const corvane::testing::SshServer& server,
                                            const std::filesystem::path& key) {
  auto host = std::make_shared<model::Host>();
  host->Address = "127.0.0.1";
  host->Port = server.Port();
  host->Username = corvane::testing::SshServer::CurrentUser();
  host->AuthType = model::auth_type::KeyFile;
  host->KeyPath = key.string();
  return host;
}

// Options that trust exactly the fixture's host key, from a known_hosts file in `dir`.
inline DialOptions trustingOptions(const corvane::testing::SshServer& server,
                                   const std::filesystem::path& dir) {
  DialOptions options;
  options.knownHostsFile = (dir / "known_hosts").string();
  std::ofstream(options.knownHostsFile) << server.KnownHostsLine() << "\n";
  options.handshakeTimeout = std::chrono::seconds(5);
  return options;
}

// A user who cancels every login question, as one away from the screen would leave it.
inline LoginAsker cancellingUser() {
  return [](const LoginQuestion&) { return std::optional<LoginAnswer>{}; };
}

}  // namespace corvane::ssh::testing
