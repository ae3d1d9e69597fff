// A host may ask for every session of it to be recorded in a folder of its own.
#include <chrono>
#include <mutex>
#include <utility>

#include "session/terminal_session.h"

namespace corvane::session {

void TerminalSession::startHostLog(std::uint64_t gen, const model::Host& host) {
  if (host.LogDir.empty() || model::IsLocal(host)) {
    return;
  }
  std::string path =
      SuggestedLogPath(LogFolderPath(host.LogDir), host.Name, std::chrono::system_clock::now());
  {
    std::lock_guard lock(mu);
    // Looked at and set at once: a log the user starts meanwhile is neither replaced nor joined
    // by a second file, and a start cancelled meanwhile leaves none running after Disconnect.
    if (Log != nullptr || !Connecting || gen != startGen) {
      return;
    }
    Log = std::make_shared<SessionLog>(std::move(path), LogFormat::PlainText,
                                       std::pair<std::string, int>{}, LogFolder::MakeIfMissing);
  }
  notifyUpdate();
}

}  // namespace corvane::session
