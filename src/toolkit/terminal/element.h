#pragma once

#include <string_view>

#include "toolkit/frame.h"
#include "toolkit/layout.h"
#include "toolkit/terminal/view.h"

namespace corvane::toolkit {

struct TerminalStyle {
  float grow = 1;
  // Room between the element's edge and the character grid, in the terminal's background.
  Edges padding = Edges::Symmetric(4, 6);
  bool takeFocus = false;  // gives the terminal the keyboard focus in this frame
  // False while a dialog over the terminal owns the keyboard: the terminal keeps its focus for
  // later but handles no keys, also between the dialog's own controls.
  bool keyboard = true;
  float fontSize = 0;  // 0: the view's own
  // The font family the user chose; empty: the carried monospace font. A family that is not
  // installed falls back to the carried one.
  std::string_view fontFamily{};
  // The cursor while the program asks for none.
  terminal::CursorLook cursor{};
  // A cursor blinks only in a focused window.
  bool windowFocused = true;
  // What the bell does: flash the terminal; ask for the user's eye while the window is not
  // focused.
  bool bellFlash = true;
  bool bellUrgent = true;
  std::string_view key{};
  bool copyOnSelect = false;       // a finished selection goes to the clipboard as well
  bool rightButtonPastes = false;  // the right button pastes; Shift+right click opens the menu
};

struct TerminalResult {
  Element element{};
  bool focused = false;  // has the keyboard focus after this frame
  // Notches the wheel turned with Ctrl held over the terminal, away from the user positive: a
  // request to zoom, which neither scrolls nor reaches the program.
  int zoomSteps = 0;
};

// Shows a terminal view, fills the room it is given (its grid follows) and, while focused,
// takes the keyboard: keys, text from the input method, copy and paste, scrolling back.
TerminalResult Terminal(Frame& f, terminal::View& view, const TerminalStyle& style = {});

// The selection to the clipboard; nothing when there is none.
void CopyTerminalSelection(Frame& f, terminal::View& view);
// The clipboard's text to the program, as a paste.
void PasteIntoTerminal(terminal::View& view);

// True while a terminal drawn in this or the last frame has the keyboard: shortcuts that a
// program in it may want for itself give way.
bool TerminalHasKeyboard(Frame& f);

}  // namespace corvane::toolkit
