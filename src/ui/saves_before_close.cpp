/*
 * Works out how far the saves of a pending close have come, in two passes over its files.
 */
#include "ui/saves_before_close.h"

namespace corvane::ui {

SavesState SavesStateOf(const SaveBeforeClose& pending,
                        std::shared_ptr<session::EditorFile>* failed) {
  // Running outranks Failed: while one file is still saving, `failed` stays untouched even if
  // another is already known to be modified. An empty list ends as Saved.
  for (const auto& file : pending.files) {
    std::lock_guard lock(file->mu);
    if (file->Saving) {
      return SavesState::Running;
    }
  }
  for (const auto& file : pending.files) {
    if (file->IsModified()) {
      *failed = file;
      return SavesState::Failed;
    }
  }
  return SavesState::Saved;
}

}  // namespace corvane::ui
