#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "core/model/host.h"
#include "core/ssh/client.h"
#include "support/silent_server.h"
#include "support/sshd.h"
#include "support/stalled_resolver.h"
#include "support/temp_home.h"

namespace corvane::testing {

// The steps of a remote start that can hang on the network, each reached only through 127.0.0.1.
enum class Hang {
  Lookup,     // the name lookup never answers
  Handshake,  // the server accepts and never speaks
  SftpReply,  // the SSH login works, and the SFTP subsystem reads and never writes
};

std::string Describe(Hang where);

// A host and dial options whose start hangs at the chosen step until the start gives up.
class HungStart {
 public:
  explicit HungStart(Hang where);
  HungStart(const HungStart&) = delete;
  HungStart& operator=(const HungStart&) = delete;

  std::shared_ptr<model::Host> Host() const;
  ssh::DialOptions Options() const;
  // True once a start has got as far as the step where it hangs, waiting up to ten seconds.
  bool Reached();
  // Lets a hanging lookup answer; the other steps stay hung.
  void Release() { resolver.Release(); }

 private:
  Hang where;
  TempDir dir;
  StalledResolver resolver;
  SilentServer silent;
  std::unique_ptr<SshServer> sshd;
  std::filesystem::path key;
};

}  // namespace corvane::testing
