#pragma once

#include <string>
#include <string_view>

#include "toolkit/color.h"
#include "toolkit/frame.h"
#include "toolkit/layout.h"

namespace corvane::toolkit {

// A two-state switch; true in the frame where the user flips it. `name` is what it is called for
// those who cannot see it: the texts beside it are not its own.
bool Switch(Frame& f, bool& on, std::string_view key = {}, std::string_view name = {});

// A ticked or empty box with its label after it; a click anywhere on the two flips it. True in
// the frame where the user flips it.
bool Checkbox(Frame& f, bool& on, std::string_view label, std::string_view key = {});

struct SplitterStyle {
  float minFirst = 120;  // toolkit units
  float minSecond = 240;
  Color divider{};  // transparent: the theme's Border
  float grow = 1;
  std::string_view key{};
};

// Two panes side by side, the first `firstWidth` wide; dragging the divider between them
// changes `firstWidth`.
Element HorizontalSplitter(Frame& f, float& firstWidth, const SplitterStyle& style, Body first,
                           Body second);

struct InputStyle {
  std::string_view placeholder{};
  bool masked = false;  // shows dots in place of the characters
  float width = kAuto;
  float height = 32;
  float grow = 0;
  float fontSize = 0;      // 0: the theme's FontSize
  bool autofocus = false;  // takes the keyboard, its text selected, when its window opens
  bool takeFocus = false;  // takes the keyboard in this frame, as after a refused submission
  bool enabled = true;     // a disabled input shows its text dimmed and takes no input
  std::string_view key{};
};

struct InputResult {
  Element element{};
  bool changed = false;
  bool submitted = false;  // Enter was pressed in it
  bool focused = false;
};

// A single-line text input editing `value`.
InputResult TextInput(Frame& f, std::string& value, const InputStyle& style = {});

}  // namespace corvane::toolkit
