/*
 * Moves a path to the trash through GIO's blocking call and turns its GError into a TrashError.
 */
#include "platform/trash.h"

#include <gio/gio.h>

#include <memory>

namespace corvane::platform {

std::expected<void, TrashError> MoveToTrash(const std::string& path) {
  std::unique_ptr<GFile, decltype(&g_object_unref)> file(g_file_new_for_path(path.c_str()),
                                                         g_object_unref);
  GError* raw = nullptr;
  if (g_file_trash(file.get(), nullptr, &raw)) {
    return {};
  }
  std::unique_ptr<GError, decltype(&g_error_free)> error(raw, g_error_free);
  // Any other failure, such as a missing file, leaves noTrash false and is told by the message
  // alone.
  return std::unexpected(
      TrashError{.noTrash = g_error_matches(raw, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED) != FALSE,
                 .message = raw->message});
}

}  // namespace corvane::platform
