#pragma once

#include <optional>
#include <string>

#include "core/sftp/client.h"

namespace corvane::session {

// Where the shell of the SSH session that serves `client` is, read from the server's /proc over
// SFTP with nothing typed into the shell: the SFTP server's own process shares its parent with
// the session's shell; the shell's terminal names the program in its foreground, whose directory
// is the one wanted, or the shell's own while that program is one whose directory says nothing
// about this server (ssh, tmux and the like). Nothing where it cannot be told: no /proc (not
// Linux, a chroot), no such process (internal-sftp), or another user's process after su or sudo.
// `knownShell` keeps the shell's process between calls, which spares finding it again (0: not
// known yet).
std::optional<std::string> RemoteShellDir(sftp::Client& client, long& knownShell);

}  // namespace corvane::session
