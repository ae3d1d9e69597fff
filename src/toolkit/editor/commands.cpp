/*
 * Carries out the editor's commands on a State: typing, indenting, deleting, moving, searching.
 * Edits of a single range mostly go through replaceSelection, which changes the Buffer and puts
 * the cursor behind the new text; Indent and Outdent edit line by line inside one undo step and
 * then correct the selection themselves. Vertical moves share goalCell, the cell they aim for, and
 * horizontal moves and most edits reset it to -1. Commands also seal undo steps, so that typing
 * merges only while nothing else comes between.
 */
#include "toolkit/editor/commands.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "toolkit/editor/search.h"
#include "toolkit/editor/text_units.h"

namespace corvane::toolkit::editor {
namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view leadingBlanks(std::string_view line) {
  size_t n = 0;
  while (n < line.size() && isBlank(line[n])) {
    ++n;
  }
  return line.substr(0, n);
}

CharClass classAt(const Buffer& b, Position p) {
  std::string_view line = b.Line(p.line);
  return ClassOf(DecodeAt(line, ByteOffset(line, p.column)));
}

// Skips blanks to the left and then the run of one class: in "foo  bar", column 8 leads to 5 and
// column 5 to 0. From the start of a line it goes to the end of the line above.
Position wordLeft(const Buffer& b, Position p) {
  if (p.column == 0) {
    return p.line == 0 ? p : Position{p.line - 1, b.LineLength(p.line - 1)};
  }
  Position q{p.line, p.column - 1};
  while (q.column > 0 && classAt(b, q) == CharClass::Space) {
    --q.column;
  }
  const CharClass kind = classAt(b, q);
  while (q.column > 0 && classAt(b, {q.line, q.column - 1}) == kind) {
    --q.column;
  }
  return q;
}

// Skips the run under the cursor and then the blanks after it, so it lands on the start of the
// next word: in "foo  bar", column 0 leads to 5. The end of a line leads to the start of the next.
Position wordRight(const Buffer& b, Position p) {
  const int length = b.LineLength(p.line);
  if (p.column >= length) {
    return p.line + 1 < b.LineCount() ? Position{p.line + 1, 0} : p;
  }
  Position q = p;
  const CharClass kind = classAt(b, q);
  while (q.column < length && classAt(b, q) == kind) {
    ++q.column;
  }
  while (q.column < length && classAt(b, q) == CharClass::Space) {
    ++q.column;
  }
  return q;
}

// Home goes to the first non-blank character, and from there to the start of the line.
int homeColumn(const Buffer& b, Position p) {
  const int indent = CharCount(leadingBlanks(b.Line(p.line)));
  return p.column == indent ? 0 : indent;
}

Position vertical(const State& s, int lines) {
  const Buffer& b = *s.buffer;
  const int goal =
      s.goalCell >= 0 ? s.goalCell : CellOfColumn(b.Line(s.cursor.line), s.cursor.column);
  const int line = std::clamp(s.cursor.line + lines, 0, b.LineCount() - 1);
  // No line left in that direction: up goes to the start of the first line, down to the end of the
  // last.
  if (line == s.cursor.line) {
    return lines < 0 ? Position{line, 0} : Position{line, b.LineLength(line)};
  }
  return {line, ColumnOfCell(b.Line(line), goal)};
}

void replaceSelection(State& s, std::string_view text, EditKind kind) {
  auto [from, to] = s.Selection();
  const Position end = s.buffer->Replace(from, to, text, kind);
  s.MoveTo(end);
  s.goalCell = -1;
}

// Lines the selection touches; a selection ending at the start of a line leaves that line out.
std::pair<int, int> selectedLines(const State& s) {
  auto [from, to] = s.Selection();
  const int last = to.line > from.line && to.column == 0 ? to.line - 1 : to.line;
  return {from.line, last};
}

}  // namespace

void TypeText(State& s, std::string_view text) {
  std::string typed;
  for (char c : text) {
    // Drops control characters, line breaks and tabs among them. The cast matters where char is
    // signed: UTF-8 bytes from 0x80 up would be negative and be dropped too.
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) {
      typed.push_back(c);
    }
  }
  if (!typed.empty()) {
    // Typing over a selection removes text, which a Typing step cannot hold, so it is recorded as
    // Other and the characters after it start a new step.
    replaceSelection(s, typed, s.HasSelection() ? EditKind::Other : EditKind::Typing);
  }
}

void PasteText(State& s, std::string_view text) {
  if (!text.empty()) {
    s.buffer->SealUndoStep();
    replaceSelection(s, text, EditKind::Other);
    s.buffer->SealUndoStep();
  }
}

void NewLine(State& s) {
  auto [from, to] = s.Selection();
  std::string_view line = s.buffer->Line(from.line);
  // Only blanks before the cursor are copied. With the cursor at column 2 of "    foo", the new
  // line gets two blanks plus the remaining "  foo", and so keeps its indent of four.
  std::string_view indent = leadingBlanks(line.substr(0, ByteOffset(line, from.column)));
  std::string text = "\n" + std::string(indent);
  s.buffer->SealUndoStep();
  replaceSelection(s, text, EditKind::Other);
}

void Indent(State& s) {
  const std::string unit(s.buffer->IndentUnit());
  auto [from, to] = s.Selection();
  if (from.line == to.line) {
    s.buffer->SealUndoStep();
    replaceSelection(s, unit, EditKind::Other);
    return;
  }
  auto [first, last] = selectedLines(s);
  s.buffer->BeginUndoStep();
  for (int line = first; line <= last; ++line) {
    // Empty lines are left alone, which avoids trailing blanks.
    if (!s.buffer->Line(line).empty()) {
      s.buffer->Insert({line, 0}, unit);
    }
  }
  s.buffer->EndUndoStep();
  const int added = CharCount(unit);
  // Inserting into the buffer does not move the selection, so its ends are shifted here. With a
  // unit of four spaces, column 6 becomes 10; an end at column 0 stays, so that the new indent is
  // part of the selection.
  auto shifted = [&](Position p) {
    return p.line >= first && p.line <= last && !s.buffer->Line(p.line).empty() && p.column > 0
               ? Position{p.line, p.column + added}
               : p;
  };
  s.Select(shifted(s.anchor), shifted(s.cursor));
}

// Takes one tab or at most one unit of spaces off each line, so a line indented by less loses what
// it has. Lines without leading blanks make no edit, and if none makes one, no undo step is added.
void Outdent(State& s) {
  auto [first, last] = selectedLines(s);
  const int width = std::max(1, CharCount(s.buffer->IndentUnit()));
  s.buffer->BeginUndoStep();
  int cursorShift = 0;
  int anchorShift = 0;
  for (int line = first; line <= last; ++line) {
    std::string_view text = s.buffer->Line(line);
    int remove = 0;
    if (!text.empty() && text[0] == '\t') {
      remove = 1;
    } else {
      while (remove < width && remove < static_cast<int>(text.size()) && text[remove] == ' ') {
        ++remove;
      }
    }
    if (remove > 0) {
      s.buffer->Erase({line, 0}, {line, remove});
      cursorShift = line == s.cursor.line ? remove : cursorShift;
      anchorShift = line == s.anchor.line ? remove : anchorShift;
    }
  }
  s.buffer->EndUndoStep();
  // The ends may lie inside the removed blanks: column 2 with 4 removed becomes 0.
  s.Select({s.anchor.line, std::max(0, s.anchor.column - anchorShift)},
           {s.cursor.line, std::max(0, s.cursor.column - cursorShift)});
}

// The result tells DeleteBackward and DeleteForward that the selection was their whole work, also
// when a word was asked for.
bool DeleteSelection(State& s) {
  if (!s.HasSelection()) {
    return false;
  }
  s.buffer->SealUndoStep();
  replaceSelection(s, {}, EditKind::Other);
  return true;
}

void DeleteBackward(State& s, bool word) {
  if (DeleteSelection(s)) {
    return;
  }
  const Position p = s.cursor;
  // At column 0 the range covers the break before the line, so removing it joins the line to the
  // one above. At the start of the text it is empty and nothing happens.
  Position from = word           ? wordLeft(*s.buffer, p)
                  : p.column > 0 ? Position{p.line, p.column - 1}
                  : p.line > 0   ? Position{p.line - 1, s.buffer->LineLength(p.line - 1)}
                                 : p;
  if (from == p) {
    return;
  }
  s.buffer->Replace(from, p, {}, EditKind::Deleting);
  s.MoveTo(from);
  s.goalCell = -1;
}

void DeleteForward(State& s, bool word) {
  if (DeleteSelection(s)) {
    return;
  }
  const Position p = s.cursor;
  const Buffer& b = *s.buffer;
  Position to = word                              ? wordRight(b, p)
                : p.column < b.LineLength(p.line) ? Position{p.line, p.column + 1}
                : p.line + 1 < b.LineCount()      ? Position{p.line + 1, 0}
                                                  : p;
  if (to == p) {
    return;
  }
  // The cursor stays at p, so repeated deletes share one start, which is what lets the buffer
  // merge them into a single step.
  s.buffer->Replace(p, to, {}, EditKind::Deleting);
  s.MoveTo(p);
  s.goalCell = -1;
}

void MoveCursor(State& s, Move move, bool extend) {
  const Buffer& b = *s.buffer;
  const Position p = s.cursor;
  auto [selFrom, selTo] = s.Selection();
  // With a selection and no extending, Left and Right only go to its near edge and do not step a
  // character further.
  const bool collapse = !extend && s.HasSelection();
  Position to = p;
  bool keepGoal = false;
  switch (move) {
    case Move::Left:
      to = collapse       ? selFrom
           : p.column > 0 ? Position{p.line, p.column - 1}
           : p.line > 0   ? Position{p.line - 1, b.LineLength(p.line - 1)}
                          : p;
      break;
    case Move::Right:
      to = collapse                          ? selTo
           : p.column < b.LineLength(p.line) ? Position{p.line, p.column + 1}
           : p.line + 1 < b.LineCount()      ? Position{p.line + 1, 0}
                                             : p;
      break;
    case Move::WordLeft:
      to = wordLeft(b, p);
      break;
    case Move::WordRight:
      to = wordRight(b, p);
      break;
    case Move::Up:
    case Move::Down:
    case Move::PageUp:
    case Move::PageDown: {
      // A page is one line short of the view, so one line of context remains, and is at least 1 so
      // that a tiny view still moves.
      const int page = std::max(1, s.visibleLines - 1);
      const int lines = move == Move::Up       ? -1
                        : move == Move::Down   ? 1
                        : move == Move::PageUp ? -page
                                               : page;
      // Fixed on the first vertical move and kept through the following ones, so passing through a
      // short line does not lose the original cell.
      if (s.goalCell < 0) {
        s.goalCell = CellOfColumn(b.Line(p.line), p.column);
      }
      to = vertical(s, lines);
      if (move == Move::PageUp || move == Move::PageDown) {
        // Scrolls by the lines really moved, which near either end of the text is less than a
        // page.
        s.scrollLine = std::max(0.0, s.scrollLine + (to.line - p.line));
      }
      keepGoal = true;
      break;
    }
    case Move::Home:
      to = {p.line, homeColumn(b, p)};
      break;
    case Move::End:
      to = {p.line, b.LineLength(p.line)};
      break;
    case Move::DocStart:
      to = {0, 0};
      break;
    case Move::DocEnd:
      to = b.End();
      break;
  }
  if (!keepGoal) {
    s.goalCell = -1;
  }
  // Seals even if the cursor ends up where it was, so typing after a move undoes separately.
  s.buffer->SealUndoStep();
  s.MoveTo(to, extend);
}

void SelectAll(State& s) {
  s.Select({0, 0}, s.buffer->End());
  s.reveal = false;
}

void SelectWordAt(State& s, Position p) {
  const Buffer& b = *s.buffer;
  p = b.Clamp(p);
  const int length = b.LineLength(p.line);
  if (length == 0) {
    s.MoveTo(p);
    return;
  }
  // A position behind the last character takes that character: in "foo bar", column 7 looks at 6
  // and selects 4 to 7.
  Position at{p.line, std::min(p.column, length - 1)};
  const CharClass kind = classAt(b, at);
  Position from = at;
  Position to{at.line, at.column + 1};
  while (from.column > 0 && classAt(b, {from.line, from.column - 1}) == kind) {
    --from.column;
  }
  while (to.column < length && classAt(b, to) == kind) {
    ++to.column;
  }
  s.Select(from, to);
}

void UndoEdit(State& s) {
  if (auto p = s.buffer->Undo()) {
    s.MoveTo(*p);
    s.goalCell = -1;
  }
}

void RedoEdit(State& s) {
  if (auto p = s.buffer->Redo()) {
    s.MoveTo(*p);
    s.goalCell = -1;
  }
}

bool FindNext(State& s, bool backwards) {
  auto [from, to] = s.Selection();
  auto match =
      FindMatch(*s.buffer, s.find.query, s.find.matchCase, backwards ? from : to, backwards);
  s.find.notFound = !match.has_value();
  if (match) {
    s.Select(match->first, match->second);
  }
  return match.has_value();
}

void ReplaceNext(State& s) {
  // Replaces only when the selection is a match already, so a first call may just select one. The
  // search then goes on behind the replacement, so replacing "a" by "aa" does not match its own
  // result.
  if (IsMatch(*s.buffer, s.Selection(), s.find.query, s.find.matchCase)) {
    s.buffer->SealUndoStep();
    replaceSelection(s, s.find.replacement, EditKind::Other);
    s.buffer->SealUndoStep();
  }
  FindNext(s, false);
}

int ReplaceEveryMatch(State& s) {
  const int count = ReplaceAll(*s.buffer, s.find.query, s.find.replacement, s.find.matchCase);
  s.find.notFound = count == 0;
  s.MoveTo(s.cursor);
  return count;
}

bool GoToLine(State& s, std::string_view number) {
  int line = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), line);
  // The whole text must be a number that fits an int: empty text, "12x" and overflow are refused.
  // Numbers out of range are clamped, so "0" and "-5" go to the first line.
  if (ec != std::errc{} || end != number.data() + number.size()) {
    return false;
  }
  line = std::clamp(line, 1, s.buffer->LineCount());
  s.buffer->SealUndoStep();
  s.MoveTo({line - 1, 0});
  s.goalCell = -1;
  return true;
}

}  // namespace corvane::toolkit::editor
