#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "session/editor_file.h"

namespace corvane::ui {

// A close the user asked to save first: it goes on once every file is saved, and is dropped
// when a save failed or was stopped by a question, so the files stay open showing why.
struct SaveBeforeClose {
  std::vector<std::shared_ptr<session::EditorFile>> files;
  std::function<void()> close;
};

enum class SavesState { Running, Saved, Failed };

// Where the saves of a pending close stand; the first file not saved, if any, in `failed`.
SavesState SavesStateOf(const SaveBeforeClose& pending,
                        std::shared_ptr<session::EditorFile>* failed);

}  // namespace corvane::ui
