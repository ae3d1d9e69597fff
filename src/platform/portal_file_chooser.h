#pragma once

#include <optional>
#include <stop_token>

#include "platform/file_dialog.h"

namespace corvane::platform {

// Asks the desktop portal's file chooser over the session bus and waits for its answer.
// Nothing when no session bus or no portal with a file chooser is there to ask.
std::optional<FileDialogResult> chooseThroughPortal(const OpenFileOptions& options,
                                                    const std::stop_token& stop);

}  // namespace corvane::platform
