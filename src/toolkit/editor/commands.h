#pragma once

#include <string_view>

#include "toolkit/editor/state.h"

namespace corvane::toolkit::editor {

// What keys do to a view's state, apart from drawing: each edits the buffer through the cursor
// and the selection, and leaves the cursor in view.

// Typed text (from the keyboard or the input method) over the selection.
void TypeText(State& s, std::string_view text);
// Pasted text over the selection, as one undo step.
void PasteText(State& s, std::string_view text);
// A line break that keeps the indentation of the line it breaks.
void NewLine(State& s);
// One indentation step at the cursor, or before every selected line.
void Indent(State& s);
// Takes one indentation step away from the cursor's or the selected lines.
void Outdent(State& s);
void DeleteBackward(State& s, bool word);
void DeleteForward(State& s, bool word);
// Removes the selection; false when there was none.
bool DeleteSelection(State& s);

enum class Move {
  Left,
  Right,
  WordLeft,
  WordRight,
  Up,
  Down,
  PageUp,
  PageDown,
  Home,
  End,
  DocStart,
  DocEnd
};
void MoveCursor(State& s, Move move, bool extend);
void SelectAll(State& s);
void SelectWordAt(State& s, Position p);

void UndoEdit(State& s);
void RedoEdit(State& s);

// Selects the next (or previous) match of the find bar's query; false when there is none.
bool FindNext(State& s, bool backwards);
// Replaces the selection when it is a match, then selects the next one.
void ReplaceNext(State& s);
int ReplaceEveryMatch(State& s);
// Puts the cursor at the start of a line counted from 1; false for text that is no number.
bool GoToLine(State& s, std::string_view number);

}  // namespace corvane::toolkit::editor
