// Where the path box leads: a folder opens; a file opens its folder with the file selected, so
// a path copied from a terminal or a log finds its file. The status query runs in the
// background, as every file-system or network call of the panel does.
#include <sys/stat.h>

#include <filesystem>

#include "core/sftp/remote_path.h"
#include "platform/background.h"
#include "session/local_files.h"
#include "session/terminal_session.h"

namespace corvane::session {
namespace {

// True when the path, links followed, names something that is not a folder; false when it
// cannot be told, and the listing of the path then says why.
bool namesNonFolder(const std::string& path, bool local, sftp::Client* client) {
  if (local) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
  }
  if (client == nullptr) {
    return false;
  }
  auto info = client->Stat(path);
  return info && !info->IsDir;
}

}  // namespace

void TerminalSession::GoToPath(const std::string& path) {
  std::shared_ptr<sftp::Client> client;
  {
    std::lock_guard lock(mu);
    client = SFTPClient;
  }
  const bool local = isLocal();
  platform::RunInBackground("go-to-path", [self = shared_from_this(), client, local, path] {
    if (!namesNonFolder(path, local, client.get())) {
      self->NavigateTo(path);
      return;
    }
    const std::string folder =
        local ? local_files::Parent(path) : sftp::CleanPath(sftp::JoinPath(path, ".."));
    const std::string row =
        local ? local_files::Join(folder, std::filesystem::path(path).filename().string())
              : sftp::JoinPath(folder, sftp::BaseName(path));
    self->NavigateTo(folder, row);
  });
}

}  // namespace corvane::session
