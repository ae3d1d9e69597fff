#pragma once

#include <functional>

#include "session/editor_file.h"
#include "toolkit/frame.h"
#include "toolkit/theme.h"

namespace corvane::ui {

// What the pane around an editor tells it about this frame.
struct EditorViewContext {
  bool activePane = false;
  bool dialogOpen = false;
  bool focusPending = false;         // the workspace wants the keyboard for this content
  std::function<void()> onActivate;  // empty in the single-pane layout
};

// Builds an editor tab's content: the header with the file's state and actions, the text (or the
// loading, failure or binary notice) and the status bar. True when the editor took the keyboard
// in this frame, so the caller can drop its pending focus.
bool RenderEditor(toolkit::Frame& f, const toolkit::Theme& t, session::EditorFile& file,
                  const EditorViewContext& context);

}  // namespace corvane::ui
