/*
 * Runs a real sshd as a child process. Construction makes the host key and the user CA, picks a
 * port and writes the config before it starts the server, which reads them at startup. User keys
 * can be made later: their public halves are appended to authorized_keys in the same temp dir. The
 * key work is done by command-line tools, and a tool's failure is recorded as a test failure
 * without stopping the code. Destruction kills the session processes first, then the listener.
 */
#include "support/sshd.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/process.h"

namespace corvane::testing {
namespace {

// Binds to port 0 so that the kernel picks a free port, reads the number back, and closes the
// socket so that sshd can bind the port itself.
int freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// A completed connect is the sign that sshd is listening; the connection is dropped at once.
bool accepts(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// The account exists once per machine; creating it again is harmless.
void ensurePasswordAccount() {
  // Only root can add accounts, and an existing one is left as it is.
  if (!RunningAsRoot() || ::getpwnam(SshServer::kPasswordUser) != nullptr) {
    return;
  }
  RunCommand({"useradd", "-m", "-s", "/bin/sh", SshServer::kPasswordUser});
  // chpasswd takes "user:password" lines on its standard input.
  RunCommand({"chpasswd"}, std::string(SshServer::kPasswordUser) + ":" + SshServer::kPassword);
}

// A file that cannot be opened reads as an empty string, which KillSessions relies on for
// processes that exit during its scan.
std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

SshServer::SshServer(const std::string& sftpScript) {
  ensurePasswordAccount();
  auto keygen = RunCommand({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f",
                            (Dir() / "ssh_host_ed25519_key").string()});
  EXPECT_EQ(keygen.status, 0) << keygen.output;
  auto ca = RunCommand(
      {"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (Dir() / "user_ca").string()});
  EXPECT_EQ(ca.status, 0) << ca.output;
  // Starts out empty: no key can log in until a key maker appends one.
  std::ofstream(Dir() / "authorized_keys").close();
  port = freePort();
  std::string sftpCommand = "/usr/lib/openssh/sftp-server";
  if (!sftpScript.empty()) {
    auto script = Dir() / "sftp-subsystem";
    std::ofstream(script) << "#!/bin/sh\n" << sftpScript << "\n";
    // Mode 755: the script has to be executable to be run as the subsystem command.
    std::filesystem::permissions(
        script, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                    std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                    std::filesystem::perms::others_exec);
    sftpCommand = script.string();
  }
  writeConfig(sftpCommand);
  start();
}

SshServer::~SshServer() {
  stop();
}

void SshServer::writeConfig(const std::string& sftpCommand) {
  std::filesystem::create_directories(Dir() / "home");
  // StrictModes is off because the key files sit under a temp dir, where sshd's checks on the
  // ownership and modes of parent folders could refuse them. The debug log level feeds Log(). The
  // stream closes on return, so the file is complete before start() runs.
  std::ofstream cfg(Dir() / "sshd_config");
  cfg << "Port " << port << "\n"
      << "ListenAddress 127.0.0.1\n"
      << "HostKey " << (Dir() / "ssh_host_ed25519_key").string() << "\n"
      << "PidFile " << (Dir() / "sshd.pid").string() << "\n"
      << "AuthorizedKeysFile " << (Dir() / "authorized_keys").string() << "\n"
      << "TrustedUserCAKeys " << (Dir() / "user_ca.pub").string() << "\n"
      << "StrictModes no\n"
      << "PermitRootLogin yes\n"
      << "PasswordAuthentication yes\n"
      << "KbdInteractiveAuthentication no\n"
      << "UsePAM no\n"
      << "PrintMotd no\n"
      << "PrintLastLog no\n"
      << "MaxStartups 100\n"
      << "MaxSessions 100\n"
      << "LogLevel DEBUG1\n"
      << "Subsystem sftp " << sftpCommand
      << "\n"
      // The account's own start-up files (~/.bashrc, ~/.profile) may be slow or print: shells
      // the server starts read none of them. bash reads ~/.bashrc for a command from sshd only
      // when not nested, and a login shell reads its files from $HOME, an empty folder here.
      << "SetEnv SHLVL=1 HOME=" << (Dir() / "home").string() << "\n";
}

void SshServer::start() {
  if (RunningAsRoot()) {
    std::filesystem::create_directories("/run/sshd");  // the privilege separation directory
  }
  std::string config = (Dir() / "sshd_config").string();
  std::string log = (Dir() / "sshd.log").string();
  pid = ::fork();
  if (pid == 0) {
    // The server dies with the test program, even one that crashed, and keeps none of its
    // output pipes open.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Standard input, output and error all go to /dev/null; sshd writes its messages to the -E log
    // file instead.
    int devNull = ::open("/dev/null", O_RDWR);
    ::dup2(devNull, 0);
    ::dup2(devNull, 1);
    ::dup2(devNull, 2);
    ::execl("/usr/sbin/sshd", "/usr/sbin/sshd", "-D", "-f", config.c_str(), "-E", log.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (pid < 0) {
    ADD_FAILURE() << "cannot start sshd";
    return;
  }
  // Tries a connection every 10 ms, for about 5 seconds at most. On failure pid still names the
  // child, so stop() can reap it.
  for (int i = 0; i < 500 && !accepts(port); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!accepts(port)) {
    ADD_FAILURE() << "sshd did not start listening:\n" << Log();
  }
}

void SshServer::stop() {
  // Without a child there is nothing to stop, and kill() with -1 would signal every process this
  // user may signal.
  if (pid <= 0) {
    return;
  }
  // This has to come before the listener ends: its orphaned children would get another parent and
  // could no longer be found through pid.
  KillSessions();
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  // Makes a second stop() do nothing and Started() report false.
  pid = -1;
}

std::filesystem::path SshServer::SignUserKey(const std::filesystem::path& key) {
  // The -n option names the login the certificate is valid for, so it must be the user who logs
  // in. ssh-keygen puts the certificate beside the public key: "id.pub" gives "id-cert.pub".
  auto signed_ = RunCommand({"ssh-keygen", "-q", "-s", (Dir() / "user_ca").string(), "-I",
                             "corvane-test", "-n", CurrentUser(), key.string() + ".pub"});
  EXPECT_EQ(signed_.status, 0) << signed_.output;
  return key.string() + "-cert.pub";
}

void SshServer::KillSessions() {
  // Per-connection processes start their own sessions, so they are found by parentage.
  std::vector<pid_t> parents = {pid};
  // The list grows while it is walked: children found for one entry are searched for their own
  // children later, until a whole pass adds none. Each entry costs one scan of /proc.
  for (size_t i = 0; i < parents.size(); ++i) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      std::string name = entry.path().filename().string();
      // Process folders have all-digit names; the others, such as "self", are skipped.
      if (name.find_first_not_of("0123456789") != std::string::npos) {
        continue;
      }
      std::string stat = readFile(entry.path() / "stat");
      // The line looks like "812 (sshd) S 640 …". The name in brackets may itself hold spaces or
      // brackets, so parsing starts after the last ')'. Here close + 2 lands on "S", and the next
      // field gives parent 640.
      auto close = stat.rfind(')');
      if (close == std::string::npos) {
        continue;
      }
      std::istringstream fields(stat.substr(close + 2));
      char state;
      pid_t ppid = 0;
      fields >> state >> ppid;
      if (ppid == parents[i]) {
        parents.push_back(static_cast<pid_t>(std::stoi(name)));
      }
    }
  }
  // Entry 0 is the listener itself, which must survive so that clients can connect again.
  for (size_t i = 1; i < parents.size(); ++i) {
    ::kill(parents[i], SIGKILL);
  }
}

// ssh-keygen writes Ed25519 keys only in its own format, so the PKCS#8 PEM form and its public
// half come from OpenSSL's command line.
std::filesystem::path SshServer::makePemEd25519Key(const std::filesystem::path& path,
                                                   const std::string& passphrase, bool authorize) {
  std::vector<std::string> argv = {"openssl", "genpkey", "-algorithm",
                                   "ed25519", "-out",    path.string()};
  // With no passphrase the key is written unencrypted.
  if (!passphrase.empty()) {
    argv.insert(argv.end(), {"-aes256", "-pass", "pass:" + passphrase});
  }
  auto made = RunCommand(argv);
  EXPECT_EQ(made.status, 0) << made.output;
  auto der = (path.string() + ".pub.der");
  auto pub = RunCommand({"openssl", "pkey", "-in", path.string(), "-passin", "pass:" + passphrase,
                         "-pubout", "-outform", "DER", "-out", der});
  EXPECT_EQ(pub.status, 0) << pub.output;
  std::string raw = readFile(der).substr(12);  // the DER header of an Ed25519 key is 12 bytes
  std::string blob;
  // Appends a string in SSH's wire form: a four-byte length, highest byte first, then the bytes.
  // "ssh-ed25519" has 11 characters, so it is preceded by 00 00 00 0b.
  auto putString = [&blob](const std::string& s) {
    for (int shift = 24; shift >= 0; shift -= 8) {
      blob.push_back(static_cast<char>((s.size() >> shift) & 0xff));
    }
    blob += s;
  };
  putString("ssh-ed25519");
  putString(raw);
  // Base64 turns each started group of 3 bytes into 4 characters, and EVP_EncodeBlock adds a NUL.
  // The blob is 4 + 11 + 4 + 32 = 51 bytes, so 69 are reserved; the returned length, 68, then cuts
  // off the NUL.
  std::string b64(4 * ((blob.size() + 2) / 3) + 1, '\0');
  b64.resize(static_cast<size_t>(EVP_EncodeBlock(
      reinterpret_cast<unsigned char*>(b64.data()),
      reinterpret_cast<const unsigned char*>(blob.data()), static_cast<int>(blob.size()))));
  if (authorize) {
    // Appending keeps earlier keys valid, and sshd reads the file at each login, so no restart is
    // needed.
    std::ofstream(Dir() / "authorized_keys", std::ios::app) << "ssh-ed25519 " << b64 << "\n";
  }
  return path;
}

std::string SshServer::Log() const {
  return readFile(Dir() / "sshd.log");
}

std::string SshServer::CurrentUser() {
  // Uses the effective user; the name is empty when that user has no passwd entry.
  passwd* pw = ::getpwuid(::geteuid());
  return pw != nullptr ? pw->pw_name : "";
}

bool SshServer::HasPasswordAccount() {
  return ::getpwnam(kPasswordUser) != nullptr;
}

std::string SshServer::HostPublicKey() const {
  std::string line = readFile(Dir() / "ssh_host_ed25519_key.pub");
  std::istringstream fields(line);
  std::string type, blob;
  fields >> type >> blob;
  // Leaves out the comment that ssh-keygen puts after the key.
  return type + " " + blob;
}

std::string SshServer::KnownHostsLine() const {
  // known_hosts puts the host in brackets when a port is given with it.
  return "[127.0.0.1]:" + std::to_string(port) + " " + HostPublicKey();
}

std::filesystem::path SshServer::MakeUserKey(const std::string& name, const std::string& type,
                                             bool pem, const std::string& passphrase,
                                             bool authorize) {
  auto path = Dir() / name;
  if (type == "ed25519" && pem) {
    return makePemEd25519Key(path, passphrase, authorize);
  }
  std::vector<std::string> argv = {"ssh-keygen", "-q", "-t",          type, "-N",
                                   passphrase,   "-f", path.string(), "-C", name};
  // The size is set for RSA only; other types keep ssh-keygen's default.
  if (type == "rsa") {
    argv.insert(argv.end(), {"-b", "2048"});
  }
  if (pem) {
    argv.insert(argv.end(), {"-m", "PEM"});
  }
  auto made = RunCommand(argv);
  EXPECT_EQ(made.status, 0) << made.output;
  if (authorize) {
    std::ofstream(Dir() / "authorized_keys", std::ios::app) << readFile(path.string() + ".pub");
  }
  return path;
}

}  // namespace corvane::testing
