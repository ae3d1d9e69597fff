/*
 * Reads the user's SSH configuration on a background thread and passes it to the UI thread through
 * a slot under a mutex. Start numbers each reading, the thread leaves its result in the slot and
 * wakes the window, and Take accepts only the result that carries the latest number.
 */
#include "ui/ssh_config_load.h"

#include <cstdlib>
#include <utility>

#include "platform/background.h"
#include "platform/dirs.h"

namespace corvane::ui {
namespace {

std::string localUser() {
  for (const char* name : {"USER", "LOGNAME"}) {
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
      return value;
    }
  }
  return {};
}

LoadedSshConfig readConfig() {
  LoadedSshConfig loaded;
  loaded.localUser = localUser();
  auto home = platform::HomeDir();
  // Without a home directory the result carries only the user name and a default configuration.
  if (!home || home->empty()) {
    return loaded;
  }
  loaded.home = *home;
  loaded.config =
      model::ReadSshConfig(model::SshConfigFiles(loaded.home), loaded.home + "/.ssh/config");
  return loaded;
}

}  // namespace

void SshConfigLoader::Start(const std::shared_ptr<toolkit::FrameWaker>& waker) {
  // The thread holds its own share of the slot, so it can finish after the loader is gone.
  platform::RunInBackground("ssh-config", [slot = slot, waker, seq = ++seq] {
    LoadedSshConfig loaded = readConfig();
    {
      std::lock_guard lock(slot->mu);
      // An older reading that comes late must not push out a newer one not taken yet.
      if (!slot->answer || slot->answer->first < seq) {
        slot->answer.emplace(seq, std::move(loaded));
      }
    }
    waker->Wake();
  });
}

std::optional<LoadedSshConfig> SshConfigLoader::Take() {
  std::optional<std::pair<std::uint64_t, LoadedSshConfig>> answer;
  {
    std::lock_guard lock(slot->mu);
    answer = std::exchange(slot->answer, std::nullopt);
  }
  if (!answer || answer->first != seq) {
    return std::nullopt;
  }
  return std::move(answer->second);
}

}  // namespace corvane::ui
