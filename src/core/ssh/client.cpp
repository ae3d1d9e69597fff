/*
 * Turns a saved host entry into a logged-in SSH connection and opens shells on it. A dial first
 * works out the login plan, then gets a TCP socket or takes one it is given, runs the key
 * exchange, host key check and login on the calling thread, and last hands session and socket to a
 * Connection, whose own thread does the libssh work from then on. Until that hand-over a failure
 * has to release both here. Closing and opening a terminal share one mutex, so a terminal is
 * either opened before the close begins or refused.
 */
#include "core/ssh/client.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "core/ssh/auth.h"
#include "core/ssh/known_hosts.h"
#include "core/util/log.h"
#include "platform/background.h"
#include "platform/dirs.h"
#include "platform/tcp.h"

namespace corvane::ssh {
namespace {

using SessionPtr = std::unique_ptr<ssh_session_struct, decltype(&ssh_free)>;

constexpr const char* kCancelled = "已取消";

// The brackets keep an IPv6 address apart from its port: "::1" with 22 gives "[::1]:22", while
// "db.local" with 2222 gives "db.local:2222". Any colon counts as IPv6, so the address must not
// carry a port already.
std::string targetText(const std::string& address, int port) {
  std::string p = std::to_string(port);
  return address.find(':') != std::string::npos ? "[" + address + "]:" + p : address + ":" + p;
}

// Both the session options and the target shown in login prompts take the name from here, so the
// user is asked about the same account that is logged in to.
std::string loginUser(const model::Host& host) {
  return host.Username.empty() ? "root" : host.Username;
}

util::Status configure(ssh_session s, int fd, const model::Host& host, int port,
                       std::chrono::milliseconds timeout) {
  std::string user = loginUser(host);
  // libssh takes the limit as whole seconds plus microseconds: 1500 ms becomes 1 and 500000, the
  // default 15000 ms becomes 15 and 0.
  long seconds = static_cast<long>(timeout.count() / 1000);
  long usec = static_cast<long>(timeout.count() % 1000) * 1000;
  int verbosity = SSH_LOG_NOLOG;
  int processConfig = 0;  // the user's ssh config must not redirect or change the connection
  unsigned int portNumber = static_cast<unsigned int>(port);
  // With the descriptor set, libssh talks over this connected socket instead of opening one
  // itself. The chain stops at the first option refused, so the session's error text belongs to
  // that option.
  bool ok = ssh_options_set(s, SSH_OPTIONS_FD, &fd) == 0 &&
            ssh_options_set(s, SSH_OPTIONS_HOST, host.Address.c_str()) == 0 &&
            ssh_options_set(s, SSH_OPTIONS_PORT, &portNumber) == 0 &&
            ssh_options_set(s, SSH_OPTIONS_USER, user.c_str()) == 0 &&
            ssh_options_set(s, SSH_OPTIONS_TIMEOUT, &seconds) == 0 &&
            ssh_options_set(s, SSH_OPTIONS_TIMEOUT_USEC, &usec) == 0 &&
            ssh_options_set(s, SSH_OPTIONS_LOG_VERBOSITY, &verbosity) == 0 &&
            ssh_options_set(s, SSH_OPTIONS_PROCESS_CONFIG, &processConfig) == 0;
  if (!ok) {
    return util::Fail(ssh_get_error(s));
  }
  return {};
}

util::Result<ServerKey> serverKey(ssh_session s, std::string& fingerprint) {
  ssh_key key = nullptr;
  if (ssh_get_server_publickey(s, &key) != SSH_OK) {
    return util::Fail(ssh_get_error(s));
  }
  // Frees the key on every return below; the blob and the hash are plain C buffers and need their
  // own release calls.
  std::unique_ptr<ssh_key_struct, decltype(&ssh_key_free)> owned(key, &ssh_key_free);
  char* blob = nullptr;
  unsigned char* hash = nullptr;
  size_t hashLength = 0;
  if (ssh_pki_export_pubkey_base64(key, &blob) != SSH_OK ||
      ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &hashLength) != 0) {
    // If the export worked but the hash failed, the blob is already allocated; if the export
    // failed, it is still null, which this call accepts.
    ssh_string_free_char(blob);
    return util::Fail("cannot read the server's host key");
  }
  char* printable = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hashLength);
  fingerprint = printable != nullptr ? printable : "";
  ssh_string_free_char(printable);
  ssh_clean_pubkey_hash(&hash);
  ServerKey result{ssh_key_type_to_char(ssh_key_type(key)), blob};
  ssh_string_free_char(blob);
  return result;
}

// Nothing secret has been sent yet: the host key is settled before any login attempt.
util::Status verifyHostKey(ssh_session s, const model::Host& host, int port,
                           const DialOptions& options) {
  std::string fingerprint;
  auto key = serverKey(s, fingerprint);
  if (!key) {
    return std::unexpected(key.error());
  }
  KnownHosts known(options.knownHostsFile, options.userKnownHostsFiles);
  // The lookup and the later Add must use this same name, or a key the user accepted would not be
  // found on the next dial.
  std::string name = KnownHosts::HostName(host.Address, port);
  std::string shown = key->type + " " + fingerprint;
  // Only an unknown key gets as far as the question. A changed, differently typed or revoked key
  // ends the dial without asking, so the prompt cannot be used to wave it through.
  switch (known.Check(name, *key)) {
    case HostKeyStatus::Known:
      return {};
    case HostKeyStatus::Changed:
      return util::Fail("主机密钥已变更: " + name + " 出示的 " + shown +
                            " 与已记录的密钥不符，可能有人冒充该服务器",
                        util::ErrorKind::HostKeyRefused);
    case HostKeyStatus::OtherType:
      return util::Fail("主机密钥已变更: " + name + " 出示的 " + shown +
                            " 与已记录的密钥类型不同，可能有人冒充该服务器",
                        util::ErrorKind::HostKeyRefused);
    case HostKeyStatus::Revoked:
      return util::Fail("主机密钥已被吊销: " + name + " 出示的 " + shown,
                        util::ErrorKind::HostKeyRefused);
    case HostKeyStatus::Unknown:
      break;
  }
  HostKeyQuestion question{targetText(host.Address, port), key->type, fingerprint};
  if (!options.confirmHostKey || !options.confirmHostKey(question)) {
    return util::Fail("未信任主机 " + name + " 的密钥 " + shown, util::ErrorKind::HostKeyRefused);
  }
  // The user's yes holds for this connection even if the file cannot be written, so a failure is
  // only logged.
  if (auto added = known.Add(name, *key); !added) {
    util::log::Warning("cannot record host key: " + added.error().Message());
  }
  return {};
}

// Runs while the session is still in libssh's blocking mode; Connection's constructor turns that
// off later. Each step returns its own failure, and the caller does the clean-up.
util::Status handshake(ssh_session s, const model::Host& host, const LoginPlan& plan,
                       const DialOptions& options, LearnedSecrets& learned) {
  if (ssh_connect(s) != SSH_OK) {
    return util::Fail(ssh_get_error(s));
  }
  if (auto trusted = verifyHostKey(s, host, plan.port, options); !trusted) {
    return trusted;
  }
  return Login(s, plan.methods, plan.context, learned);
}

// libssh may close the socket it was handed when the handshake fails, and the number may then be
// reused at once; a stop request shuts down a duplicate instead, which stays ours throughout.
util::Status handshakeUnlessStopped(ssh_session s, int fd, const model::Host& host,
                                    const LoginPlan& plan, const DialOptions& options,
                                    LearnedSecrets& learned, std::stop_token stop) {
  // Both descriptors refer to one socket, so a shutdown through the copy also wakes libssh's
  // blocked reads and writes, while closing the copy leaves the connection up.
  int watched = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  util::Status shaken;
  {
    // If stop was already requested, the callback runs right here and the handshake then fails on
    // a dead socket. Leaving the scope waits for a callback running on another thread, so the copy
    // must be closed after it, not inside it.
    std::stop_callback cancel(stop, [watched] { ::shutdown(watched, SHUT_RDWR); });
    shaken = handshake(s, host, plan, options, learned);
  }
  ::close(watched);
  // A stop can arrive just as the login succeeds; the socket may then be shut down already, so the
  // success is not passed on. A handshake that failed keeps its own error.
  if (shaken && stop.stop_requested()) {
    return util::Fail(kCancelled);
  }
  return shaken;
}

util::Result<LoginPlan> loginPlan(const model::Host& host, const DialOptions& options,
                                  std::stop_token stop) {
  if (host.Address.empty()) {
    return util::Fail("主机地址不能为空");
  }
  // The flag says whether anyone can be asked for a missing secret.
  auto methods = buildAuthMethods(host, static_cast<bool>(options.askLogin));
  if (!methods) {
    return util::Fail("解析认证凭据失败", util::Error(methods.error().Message(),
                                                      util::ErrorKind::AuthenticationFailed));
  }
  // An unset port means 22: an entry with no user, address "::1" and port 0 gets the target
  // "root@[::1]:22".
  const int port = host.Port > 0 ? static_cast<int>(host.Port) : 22;
  return LoginPlan{.port = port,
                   .methods = std::move(*methods),
                   .context = {.hostName = host.Name,
                               .target = loginUser(host) + "@" + targetText(host.Address, port),
                               .ask = options.askLogin,
                               .agentSocket = options.agentSocket,
                               .defaultKeyFiles = options.defaultKeyFiles,
                               .stop = stop}};
}

}  // namespace

DialOptions DefaultDialOptions(HostKeyPrompt confirmHostKey) {
  DialOptions options;
  options.confirmHostKey = std::move(confirmHostKey);
  // Without a home directory the store path and both file lists stay empty.
  if (auto home = platform::HomeDir()) {
    options.knownHostsFile = (std::filesystem::path(*home) / ".corvane" / "known_hosts").string();
    const std::filesystem::path ssh = std::filesystem::path(*home) / ".ssh";
    options.userKnownHostsFiles = {(ssh / "known_hosts").string()};
    for (const char* name : {"id_ed25519", "id_ecdsa", "id_rsa"}) {
      options.defaultKeyFiles.push_back((ssh / name).string());
    }
  }
  if (const char* agent = std::getenv("SSH_AUTH_SOCK")) {
    options.agentSocket = agent;
  }
  return options;
}

Client::Client(std::shared_ptr<const model::Host> host, std::shared_ptr<Connection> connection,
               std::chrono::milliseconds requestTimeout, LearnedSecrets learned)
    : host(std::move(host)),
      sshClient(std::move(connection)),
      requestTimeout(requestTimeout),
      learned(std::move(learned)) {}

Client::~Client() {
  Close();
}

util::Result<std::unique_ptr<Client>> Client::Dial(std::shared_ptr<const model::Host> host,
                                                   const DialOptions& options,
                                                   std::stop_token stop) {
  // Made before any socket exists, so an entry with no address or unusable credentials fails
  // without touching the network.
  auto plan = loginPlan(*host, options, stop);
  if (!plan) {
    return std::unexpected(plan.error());
  }
  platform::TcpOptions tcp{.connectTimeout = options.connectTimeout,
                           .keepAlive = std::chrono::seconds(30),
                           .resolve = options.resolve};
  auto fd = platform::ConnectTcp(host->Address, plan->port, tcp, stop);
  if (!fd) {
    return util::Fail("无法连接到 " + targetText(host->Address, plan->port),
                      util::Error(fd.error()));
  }
  return handshakeOn(*fd, std::move(host), *plan, options, stop);
}

// Every failure path closes the socket: a failed plan does so here, anything later in handshakeOn.
// The caller must not close it again.
util::Result<std::unique_ptr<Client>> Client::DialOver(int socket,
                                                       std::shared_ptr<const model::Host> host,
                                                       const DialOptions& options,
                                                       std::stop_token stop) {
  auto plan = loginPlan(*host, options, stop);
  if (!plan) {
    ::close(socket);
    return std::unexpected(plan.error());
  }
  return handshakeOn(socket, std::move(host), *plan, options, stop);
}

util::Result<std::unique_ptr<Client>> Client::handshakeOn(int fd,
                                                          std::shared_ptr<const model::Host> host,
                                                          const LoginPlan& plan,
                                                          const DialOptions& options,
                                                          std::stop_token stop) {
  LearnedSecrets learned;
  // libssh closes a socket it was handed only when the peer ends the connection or it fails;
  // otherwise the socket stays ours until a Connection takes it over.
  SessionPtr session(ssh_new(), &ssh_free);
  util::Status shaken =
      session ? configure(session.get(), fd, *host, plan.port, options.handshakeTimeout)
              : util::Fail("out of memory");
  if (shaken) {
    shaken = handshakeUnlessStopped(session.get(), fd, *host, plan, options, learned, stop);
  }
  if (!shaken) {
    // Must be asked before the disconnect, after which libssh no longer knows the descriptor and
    // it would leak. Closing it when libssh already has could hit an unrelated file that was given
    // the same number.
    const bool stillOpen = !session || SocketStillOpen(session.get(), fd);
    if (session) {
      ssh_disconnect(session.get());
    }
    session.reset();
    if (stillOpen) {
      ::close(fd);
    }
    return util::Fail("SSH 协议握手失败", shaken.error());
  }
  // From here the Connection frees the session and closes the socket. Its constructor starts the
  // I/O thread, so this thread must not call libssh on the session any more.
  auto connection = std::make_shared<Connection>(session.release(), fd, options.liveness);
  // The constructor is private, which rules out make_unique. The handshake limit becomes the limit
  // of each later channel request.
  return std::unique_ptr<Client>(new Client(std::move(host), std::move(connection),
                                            options.handshakeTimeout, std::move(learned)));
}

util::Status Client::Close() {
  // A second caller waits here until the first has finished, so the connection is down whenever
  // Close returns.
  std::call_once(closeOnce, [this] {
    std::shared_ptr<void> route;
    {
      std::lock_guard lock(mu);
      isClosed = true;
      // Taken out under the lock but released after the shutdown below, since the connection still
      // runs over it until then.
      route = std::move(underneath);
    }
    sshClient->Shutdown();
    if (route) {
      // Ending a route joins its bridges' threads and closes further connections.
      platform::RunInBackground("jump-route-end", [route = std::move(route)] {});
    }
  });
  return {};
}

void Client::CloseWith(std::shared_ptr<void> route) {
  bool closed = false;
  {
    // Checking the flag and storing the route under one lock means Close either finds the route or
    // has already set the flag, in which case it is let go here.
    std::lock_guard lock(mu);
    closed = isClosed;
    if (!closed) {
      underneath = route;
    }
  }
  if (closed) {
    platform::RunInBackground("jump-route-end", [route = std::move(route)] {});
  }
}

util::Result<std::unique_ptr<TerminalConn>> Client::OpenTerminal(int cols, int rows) {
  // Held across all the requests, each with its own time limit: at 15 seconds, four of them can
  // take about a minute, and Close waits that long.
  std::lock_guard lock(mu);
  if (isClosed) {
    return util::Fail("SSH 连接已关闭");
  }
  auto channel = sshClient->OpenSessionChannel(requestTimeout);
  if (!channel) {
    return util::Fail("创建 SSH Session 失败", channel.error());
  }
  cols = cols > 0 ? cols : 120;
  rows = rows > 0 ? rows : 35;
  // The I/O thread repeats the call for as long as libssh answers SSH_AGAIN, so it must give the
  // same request each time. Terminal and agent have to be requested before the shell starts,
  // because they set up its environment.
  auto pty = sshClient->OnChannel(
      *channel,
      [cols, rows](ssh_channel ch) {
        return ssh_channel_request_pty_size(ch, "xterm-256color", cols, rows);
      },
      requestTimeout);
  if (!pty) {
    (*channel)->Close();
    return util::Fail("请求 PTY 失败", pty.error());
  }
  if (host->ForwardAgent) {
    // A server that refuses it still gives the shell; logins onward then go without the agent.
    if (auto agent = sshClient->OnChannel(*channel, ssh_channel_request_auth_agent, requestTimeout);
        !agent) {
      util::log::Warning("agent forwarding refused: " + agent.error().Message());
    }
  }
  auto shell = sshClient->OnChannel(*channel, ssh_channel_request_shell, requestTimeout);
  if (!shell) {
    (*channel)->Close();
    return util::Fail("启动远端 Shell 失败", shell.error());
  }
  return std::make_unique<TerminalConn>(sshClient, std::move(*channel), requestTimeout);
}

}  // namespace corvane::ssh
