/*
 * Sets up a remote start that stalls at one chosen step. The constructor starts an SSH server just
 * for the SFTP case; the other two use the silent server's port, and the lookup case adds the
 * stalled resolver's hook. A test dials with Host and Options, then asks Reached whether the stall
 * has begun.
 */
#include "support/hung_start.h"

#include "core/ssh/ssh_test_support.h"
#include "support/wait.h"

namespace corvane::testing {

std::string Describe(Hang where) {
  switch (where) {
    case Hang::Lookup:
      return "a name lookup that stalls";
    case Hang::Handshake:
      return "a server that accepts and never speaks";
    case Hang::SftpReply:
      return "an SFTP subsystem that never answers";
  }
  return {};
}

HungStart::HungStart(Hang where) : where(where) {
  if (where == Hang::SftpReply) {
    // Its output stays open (on fd 3): a closed one would end the channel, which is no hang.
    sshd = std::make_unique<SshServer>(": > \"$(dirname \"$0\")/asked\"; exec cat 3>&1 >/dev/null");
    key = sshd->MakeUserKey("id_hung", "ed25519", false, "");
  }
}

std::shared_ptr<model::Host> HungStart::Host() const {
  if (sshd) {
    return ssh::testing::keyHost(*sshd, key);
  }
  auto host = std::make_shared<model::Host>();
  host->Name = "挂起的主机";
  // The .invalid domain is reserved and has no real address, so the name depends on the hook set
  // in Options.
  host->Address = where == Hang::Lookup ? "stalled.invalid" : "127.0.0.1";
  host->Port = silent.Port();
  host->AuthType = model::auth_type::Password;
  host->Password = "unused";
  return host;
}

ssh::DialOptions HungStart::Options() const {
  ssh::DialOptions options;
  if (sshd) {
    options = ssh::testing::trustingOptions(*sshd, dir.Path());
  }
  if (where == Hang::Lookup) {
    options.resolve = resolver.Hook();
  }
  return options;
}

bool HungStart::Reached() {
  switch (where) {
    case Hang::Lookup:
      return resolver.Entered();
    case Hang::Handshake:
      return silent.Accept();
    case Hang::SftpReply:
      // The subsystem command creates this file before it goes quiet, which shows that it was
      // started.
      return WaitFor([&] { return std::filesystem::exists(sshd->Dir() / "asked"); });
  }
  return false;
}

}  // namespace corvane::testing
