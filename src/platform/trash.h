#pragma once

#include <expected>
#include <string>

namespace corvane::platform {

// Why an entry could not go to the trash. `noTrash` means the file system offers none (a
// system mount, or a volume where no trash folder can be made): the entry is untouched and only
// a permanent delete can remove it.
struct TrashError {
  bool noTrash = false;
  std::string message;
};

// Moves a file or a whole folder (a link itself, never what it points to) to the desktop's
// trash, where the file manager can restore it. Blocks on the file system: not for the UI
// thread.
std::expected<void, TrashError> MoveToTrash(const std::string& path);

}  // namespace corvane::platform
