#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "support/temp_home.h"

namespace corvane::testing {

// A real OpenSSH server on 127.0.0.1 with its own host key, config, authorized_keys and log in
// a temp dir. Key logins work for the current user; password logins for a dedicated account
// when the tests run as root (see HasPasswordAccount).
class SshServer {
 public:
  static constexpr const char* kPasswordUser = "corvanetest";
  static constexpr const char* kPassword = "Corvane-test-pw1";

  // `sftpScript`, when given, is the body of a shell script that serves the "sftp" subsystem in
  // place of OpenSSH's own server; it lives in Dir().
  explicit SshServer(const std::string& sftpScript = "");
  ~SshServer();
  SshServer(const SshServer&) = delete;
  SshServer& operator=(const SshServer&) = delete;

  bool Started() const { return pid > 0; }
  int Port() const { return port; }
  const std::filesystem::path& Dir() const { return dir.Path(); }
  std::string Log() const;
  // The current user's login name, which key logins use.
  static std::string CurrentUser();
  // True when the password account exists (it is created when running as root).
  static bool HasPasswordAccount();

  // "[127.0.0.1]:port ssh-ed25519 AAAA…": the server's host key as a known_hosts line.
  std::string KnownHostsLine() const;
  // "ssh-ed25519 AAAA…"
  std::string HostPublicKey() const;

  // Makes a key pair with ssh-keygen ("ed25519", "ecdsa", "rsa"; pem selects the PEM form) and
  // returns the private key's path. Authorised for the current user when `authorize` is set.
  std::filesystem::path MakeUserKey(const std::string& name, const std::string& type, bool pem,
                                    const std::string& passphrase, bool authorize = true);

  // Signs the key's public half with the server's trusted user CA, for the current user, into
  // "<key>-cert.pub"; returns that path.
  std::filesystem::path SignUserKey(const std::filesystem::path& key);

  // Kills every per-connection server process, as a dropped connection would.
  void KillSessions();

 private:
  std::filesystem::path makePemEd25519Key(const std::filesystem::path& path,
                                          const std::string& passphrase, bool authorize);
  void writeConfig(const std::string& sftpCommand);
  void start();
  void stop();

  TempDir dir;
  int port = 0;
  pid_t pid = -1;
};

}  // namespace corvane::testing
