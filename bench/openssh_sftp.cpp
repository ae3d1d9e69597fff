/*
 * Times OpenSSH's sftp as a child process working through a batch file, then takes off the time of
 * a second run that does almost nothing, so that process start and log-in drop out.
 */
#include "openssh_sftp.h"

#include <chrono>
#include <fstream>

#include "support/process.h"

namespace corvane::bench {
namespace {

double wholeRun(const testing::SshServer& server, const std::filesystem::path& key, int port,
                const std::string& commands) {
  auto batch = server.Dir() / "openssh-batch";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before sftp reads it.
  std::ofstream(batch) << commands;
  std::string command = "sftp -q -b " + batch.string() +
                        " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null "
                        "-o LogLevel=ERROR -i " +
                        key.string() + " -P " + std::to_string(port) + " " +
                        testing::SshServer::CurrentUser() + "@127.0.0.1 > /dev/null";
  auto start = std::chrono::steady_clock::now();
  testing::RunCommand({"sh", "-c", command});
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

double OpenSshSftpSeconds(const testing::SshServer& server, const std::filesystem::path& key,
                          int port, const std::string& commands) {
  const double fixed = wholeRun(server, key, port, "pwd\n");
  // The floor keeps the result above zero when noise makes the "pwd" run the slower one.
  return std::max(wholeRun(server, key, port, commands) - fixed, 1e-6);
}

}  // namespace corvane::bench
