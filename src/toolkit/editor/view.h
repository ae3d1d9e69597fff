#pragma once

#include <string_view>

#include "toolkit/editor/palette.h"
#include "toolkit/editor/state.h"
#include "toolkit/frame.h"
#include "toolkit/layout.h"

namespace corvane::toolkit::editor {

struct ViewStyle {
  float grow = 1;
  bool takeFocus = false;  // gives the view the keyboard in this frame
  // False while a dialog over the view owns the keyboard: the view keeps its focus for later
  // but handles no keys.
  bool keyboard = true;
  std::string_view key{};
  const Palette* palette = nullptr;  // null: Light or Dark by the frame's theme
};

struct ViewResult {
  Element element{};
  bool focused = false;  // has the keyboard focus after this frame
};

// Shows a state's buffer with line numbers and colours, fills the room it is given and, while
// focused, takes the keyboard: editing, selection, clipboard, undo, find and replace (Ctrl+F,
// Ctrl+H), go to line (Ctrl+G). Lays out and draws only the lines in view.
ViewResult View(Frame& f, State& state, const ViewStyle& style = {});

}  // namespace corvane::toolkit::editor
