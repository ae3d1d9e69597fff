/*
 * Hands the frame's key strokes to the editor's commands and opens and closes the bar. Each stroke
 * not yet taken goes first to the owner's onKey, then typed text goes to the buffer, and other
 * keys try the view's shortcuts before the bar or the text. s.target makes that last choice and is
 * read anew for each stroke, so Ctrl+F followed by Enter in one frame already acts on the bar.
 * Strokes that were handled are marked taken.
 */
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "toolkit/editor/commands.h"
#include "toolkit/editor/view_parts.h"
#include "toolkit/frame_state.h"
#include "toolkit/input.h"

namespace corvane::toolkit::editor {
namespace {

std::string clipboardText() {
  // Dear ImGui may return null here, and a std::string must not be built from null.
  const char* text = ImGui::GetClipboardText();
  return text != nullptr ? text : "";
}

bool isEnter(Key key) {
  return key == Key::Enter || key == Key::KeypadEnter;
}

// Keys that work wherever the view's keyboard is: the bars and the find shortcuts.
bool handleViewKey(State& s, const KeyStroke& k) {
  // Modifiers are compared whole, so Ctrl+Shift+F is not taken for Ctrl+F.
  if (k.mods == ModCtrl && k.key == Key::F) {
    OpenBar(s, Bar::Find);
  } else if (k.mods == ModCtrl && k.key == Key::H) {
    OpenBar(s, Bar::Replace);
  } else if (k.mods == ModCtrl && k.key == Key::G) {
    // Escape counts here only while a bar is open; otherwise it falls through to handleTextKey,
    // which drops the selection.
    OpenBar(s, Bar::GoToLine);
  } else if (k.mods == ModNone && k.key == Key::Escape && s.find.bar != Bar::None) {
    CloseBar(s);
  } else if ((k.mods == ModNone || k.mods == ModShift) && k.key == Key::F3) {
    FindNext(s, k.mods == ModShift);
  } else {
    return false;
  }
  return true;
}

// Enter in a bar's field acts on the bar; Shift+Enter finds backwards.
bool handleBarKey(State& s, const KeyStroke& k) {
  // Masking out Shift leaves zero for Enter and Shift+Enter, while Ctrl+Enter is refused.
  if (!isEnter(k.key) || (k.mods & ~ModShift) != 0) {
    return false;
  }
  switch (s.target) {
    case KeyTarget::FindField:
      FindNext(s, k.mods == ModShift);
      break;
    case KeyTarget::ReplaceField:
      ReplaceNext(s);
      break;
    case KeyTarget::LineField:
      // A number that GoToLine rejects keeps the bar open, yet the stroke still counts as handled.
      if (GoToLine(s, s.find.line)) {
        CloseBar(s);
      }
      break;
    case KeyTarget::Text:
      return false;
  }
  return true;
}

bool handleMove(State& s, const KeyStroke& k) {
  const bool shift = (k.mods & ModShift) != 0;
  const bool ctrl = (k.mods & ModCtrl) != 0;
  // Shift and Ctrl are the only modifiers a movement accepts. Ctrl changes Left, Right, Home and
  // End and is ignored for the vertical moves, so Ctrl+Up moves like Up.
  if ((k.mods & ~(ModShift | ModCtrl)) != 0) {
    return false;
  }
  Move move{};
  switch (k.key) {
    case Key::Left:
      move = ctrl ? Move::WordLeft : Move::Left;
      break;
    case Key::Right:
      move = ctrl ? Move::WordRight : Move::Right;
      break;
    case Key::Up:
      move = Move::Up;
      break;
    case Key::Down:
      move = Move::Down;
      break;
    case Key::PageUp:
      move = Move::PageUp;
      break;
    case Key::PageDown:
      move = Move::PageDown;
      break;
    case Key::Home:
      move = ctrl ? Move::DocStart : Move::Home;
      break;
    case Key::End:
      move = ctrl ? Move::DocEnd : Move::End;
      break;
    default:
      return false;
  }
  MoveCursor(s, move, shift);
  return true;
}

bool handleTextKey(Frame& f, State& s, const KeyStroke& k) {
  const unsigned m = k.mods;
  if (handleMove(s, k)) {
    return true;
  }
  if (m == ModCtrl && k.key == Key::A) {
    SelectAll(s);
  } else if ((m == ModCtrl && k.key == Key::Z)) {
    UndoEdit(s);
  } else if ((m == ModCtrl && k.key == Key::Y) || (m == (ModCtrl | ModShift) && k.key == Key::Z)) {
    RedoEdit(s);
  } else if ((m == ModCtrl && (k.key == Key::C || k.key == Key::Insert))) {
    // Without a selection the clipboard keeps its content, but the stroke is still taken.
    if (s.HasSelection()) {
      SetClipboard(f, s.SelectedText());
    }
  } else if (m == ModCtrl && k.key == Key::X) {
    if (s.HasSelection()) {
      // The copy comes first, since the deletion removes the text it reads.
      SetClipboard(f, s.SelectedText());
      DeleteSelection(s);
    }
  } else if ((m == ModCtrl && k.key == Key::V) || (m == ModShift && k.key == Key::Insert)) {
    PasteText(s, clipboardText());
  } else if ((m == ModNone || m == ModShift) && isEnter(k.key)) {
    NewLine(s);
  } else if (m == ModNone && k.key == Key::Tab) {
    Indent(s);
  } else if (m == ModShift && k.key == Key::Tab) {
    Outdent(s);
  } else if ((m == ModNone || m == ModCtrl) && k.key == Key::Backspace) {
    DeleteBackward(s, m == ModCtrl);
  } else if ((m == ModNone || m == ModCtrl) && k.key == Key::Delete) {
    DeleteForward(s, m == ModCtrl);
  } else if (m == ModNone && k.key == Key::Escape && s.HasSelection()) {
    // Moving to where the cursor already is drops the selection. With none, Escape stays untaken.
    s.MoveTo(s.cursor);
  } else {
    return false;
  }
  return true;
}

}  // namespace

void OpenBar(State& s, Bar bar) {
  s.find.bar = bar;
  s.target = bar == Bar::GoToLine ? KeyTarget::LineField : KeyTarget::FindField;
  // Makes barField ask for focus again, even if a field of an already open bar had it.
  s.barFieldActive = false;
  auto [from, to] = s.Selection();
  // Only a selection within one line becomes the query; otherwise the previous query stays.
  if (bar != Bar::GoToLine && s.HasSelection() && from.line == to.line) {
    s.find.query = s.SelectedText();
  }
  if (bar == Bar::GoToLine) {
    s.find.line.clear();
  }
  s.find.notFound = false;
}

void CloseBar(State& s) {
  s.find.bar = Bar::None;
  s.target = KeyTarget::Text;
  s.find.notFound = false;
  // A field left active would look to HandleKeys like a control outside the view, since the target
  // is now Text, and the keys would stop reaching the buffer.
  ImGui::ClearActiveID();
}

void HandleKeys(Frame& f, State& s) {
  const ImGuiID active = ImGui::GetActiveID();
  // An active item matters only while the target is Text: a bar's field is itself an active item
  // other than the text area and must not block the keys here.
  const bool otherWidget = s.target == KeyTarget::Text && active != 0 && active != s.textAreaId;
  if (otherWidget) {
    return;  // a control outside the view is being typed into
  }
  if (s.target == KeyTarget::Text) {
    f.State().keysToContent = true;  // the bars' fields leave Tab to Dear ImGui
  }
  for (KeyStroke& k : f.State().strokes) {
    if (k.taken) {
      continue;
    }
    if (s.onKey && s.onKey(k)) {
      k.taken = true;
      continue;
    }
    // Text meant for a bar's field is left untaken and skips the shortcuts below.
    if (!k.text.empty()) {
      if (s.target == KeyTarget::Text) {
        TypeText(s, k.text);
        k.taken = true;
      }
      continue;
    }
    const bool done = handleViewKey(s, k) ||
                      (s.target != KeyTarget::Text ? handleBarKey(s, k) : handleTextKey(f, s, k));
    if (done) {
      k.taken = true;
    }
  }
}

}  // namespace corvane::toolkit::editor
