#pragma once

#include <filesystem>
#include <string>

#include "support/sshd.h"

namespace corvane::bench {

// Seconds that OpenSSH's `sftp -b` takes to log in to the test sshd on `port` with `key` and run
// the batch `commands` (one per line), less what a run of "pwd" alone takes (connecting and
// logging in), so the figure is the commands' own.
double OpenSshSftpSeconds(const testing::SshServer& server, const std::filesystem::path& key,
                          int port, const std::string& commands);

}  // namespace corvane::bench
