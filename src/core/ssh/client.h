#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "core/model/host.h"
#include "core/ssh/connection_io.h"
#include "core/ssh/login.h"
#include "core/ssh/terminal_conn.h"
#include "core/util/error.h"
#include "platform/resolve.h"

namespace corvane::ssh {

// What the user is asked on first contact with a server.
struct HostKeyQuestion {
  std::string target;       // "host:port" as dialled
  std::string keyType;      // "ssh-ed25519", …
  std::string fingerprint;  // "SHA256:…"
};

// Answers true to trust the key. Runs on the dialling thread and may block while the user thinks.
using HostKeyPrompt = std::function<bool(const HostKeyQuestion&)>;

struct DialOptions {
  std::string knownHostsFile;                    // read, and appended to when the user agrees
  std::vector<std::string> userKnownHostsFiles;  // only read
  HostKeyPrompt confirmHostKey;                  // unknown keys are refused when empty
  LoginAsker askLogin;  // passwords, pass phrases and the server's prompts; none asked when empty
  std::string agentSocket;                   // the ssh-agent's socket; no agent when empty
  std::vector<std::string> defaultKeyFiles;  // offered after the agent's keys, when they exist
  std::chrono::milliseconds connectTimeout{8000};     // also bounds the name lookup
  std::chrono::milliseconds handshakeTimeout{15000};  // also bounds each channel request
  Liveness liveness;
  platform::Resolver resolve;  // the system's resolver when empty
};

// ~/.corvane/known_hosts as our own store and ~/.ssh/known_hosts read beside it; the agent of
// SSH_AUTH_SOCK and ~/.ssh/id_ed25519, id_ecdsa and id_rsa as ssh would offer them.
DialOptions DefaultDialOptions(HostKeyPrompt confirmHostKey);

// What a login is told besides the host: the port, what to offer, who to ask.
struct LoginPlan {
  int port = 22;
  AuthMethods methods;
  LoginContext context;
};

// One authenticated SSH connection. It carries the shell channel and the SFTP channel; after
// Dial only its connection's I/O thread calls libssh.
class Client {
 public:
  // A stop request ends the dial at once, wherever it is: its socket is shut down, so every
  // blocking step returns.
  static util::Result<std::unique_ptr<Client>> Dial(std::shared_ptr<const model::Host> host,
                                                    const DialOptions& options,
                                                    std::stop_token stop = {});
  // As Dial, over a socket already connected to the host's SSH server, such as a jump host's
  // channel bridged to a socket pair; the client owns the socket from the call on. The host
  // key is checked under the host's own address and port.
  static util::Result<std::unique_ptr<Client>> DialOver(int socket,
                                                        std::shared_ptr<const model::Host> host,
                                                        const DialOptions& options,
                                                        std::stop_token stop = {});
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Ends the connection once; every channel on it ends. Safe from any thread, more than once.
  util::Status Close();

  // What the connection runs over (the connections to jump hosts), let go of off the calling
  // thread once the connection is closed.
  void CloseWith(std::shared_ptr<void> underneath);

  // The login shell on a pseudo-terminal; 0 or less means 120 columns, 35 rows.
  util::Result<std::unique_ptr<TerminalConn>> OpenTerminal(int cols, int rows);

  // The connection itself, on which the SFTP client opens its channel.
  const std::shared_ptr<Connection>& SshClient() const { return sshClient; }

  const model::Host& Host() const { return *host; }
  // What the user typed during the login.
  const LearnedSecrets& Learned() const { return learned; }

 private:
  Client(std::shared_ptr<const model::Host> host, std::shared_ptr<Connection> connection,
         std::chrono::milliseconds requestTimeout, LearnedSecrets learned);
  static util::Result<std::unique_ptr<Client>> handshakeOn(int fd,
                                                           std::shared_ptr<const model::Host> host,
                                                           const LoginPlan& plan,
                                                           const DialOptions& options,
                                                           std::stop_token stop);

  std::shared_ptr<const model::Host> host;
  std::shared_ptr<Connection> sshClient;
  std::chrono::milliseconds requestTimeout;
  const LearnedSecrets learned;
  std::once_flag closeOnce;
  std::mutex mu;  // guards isClosed and underneath; held by OpenTerminal for its whole run
  bool isClosed = false;
  std::shared_ptr<void> underneath;
};

}  // namespace corvane::ssh
