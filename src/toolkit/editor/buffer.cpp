/*
 * Holds a text as lines without their breaks and keeps its undo history. Replace clamps the range,
 * normalises breaks, changes the lines with apply and files the change with record. Undo and Redo
 * run stored edits through apply alone, so they add no history, and move steps between the two
 * stacks. Because apply also keeps the byte count and the highlighter in step, line changes after
 * construction must go through it. Steps remember the revisions before and after them, which lets
 * an undo back to the saved state read as unmodified.
 */
#include "toolkit/editor/buffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "toolkit/editor/text_units.h"

namespace corvane::toolkit::editor {
namespace {

constexpr int kIndentSampleLines = 2000;
constexpr int kWidestIndent = 8;

// Line breaks of any platform as "\n".
std::string normalizedBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out.push_back('\n');
      // Skips the LF of a CRLF pair, so "a\r\nb" yields one break and not two.
      if (i + 1 < text.size() && text[i + 1] == '\n') {
        ++i;
      }
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

Position EndOf(Position from, std::string_view text) {
  const size_t lastBreak = text.rfind('\n');
  if (lastBreak == std::string_view::npos) {
    return {from.line, from.column + CharCount(text)};
  }
  // With a break in the text the starting column no longer counts: "ab\nxyz" inserted at {2, 4}
  // ends at {3, 3}.
  const auto breaks = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  return {from.line + breaks, CharCount(text.substr(lastBreak + 1))};
}

Buffer::Buffer(std::string_view text) {
  const char* data = text.data();
  const char* end = data + text.size();
  // Counts the lines first so that the vector is allocated once, at its final size.
  size_t count = 1;
  for (const char* p = data;
       (p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr; ++p) {
    ++count;
  }
  lines.reserve(count);
  const char* start = data;
  while (true) {
    const char* nl = static_cast<const char*>(std::memchr(start, '\n', end - start));
    // The rest after the last break is always added, even when empty: "a\n" gives "a" and "", and
    // an empty text gives one empty line. End and ByteLength rely on there being at least one
    // line.
    if (nl == nullptr) {
      lines.emplace_back(start, end);
      break;
    }
    const bool crlf = nl > start && nl[-1] == '\r';
    // No line is stored yet only at the first break, so that one decides the ending; later breaks
    // of the other kind are stripped too and come back from Text in the chosen style.
    if (lines.empty() && crlf) {
      ending = LineEnding::CRLF;
    }
    lines.emplace_back(start, crlf ? nl - 1 : nl);
    start = nl + 1;
  }
  for (const std::string& line : lines) {
    bytes += static_cast<std::int64_t>(line.size());
  }
  detectIndent();
}

Buffer::~Buffer() = default;

void Buffer::detectIndent() {
  int tabbed = 0;
  int spaced = 0;
  int narrowest = kWidestIndent + 1;
  const int sample = std::min(LineCount(), kIndentSampleLines);
  for (int i = 0; i < sample; ++i) {
    const std::string& line = lines[static_cast<size_t>(i)];
    if (line.empty() || !isBlank(line[0])) {
      continue;
    }
    if (line[0] == '\t') {
      ++tabbed;
      continue;
    }
    const size_t width = line.find_first_not_of(' ');
    // Lines of spaces alone, or of spaces followed by a tab, say nothing about the indent width.
    if (width == std::string::npos || line[width] == '\t') {
      continue;
    }
    ++spaced;
    if (width >= 2) {  // a lone space is alignment (" * " in block comments), not indentation
      narrowest = std::min(narrowest, static_cast<int>(width));
    }
  }
  // Tabs must outnumber space-indented lines to win. Otherwise the narrowest indent is the unit:
  // lines indented by 4, 8 and 2 give two spaces. If none lies between 2 and 8, the default unit
  // stays.
  if (tabbed > spaced) {
    indentUnit = "\t";
  } else if (narrowest <= kWidestIndent) {
    indentUnit.assign(static_cast<size_t>(narrowest), ' ');
  }
}

void Buffer::SetLanguage(const Language& lang) {
  SetLanguage(lang, HighlightDataDir());
}

void Buffer::SetLanguage(const Language& lang, const std::string& dataDir) {
  highlighter = Highlighter::For(lang, dataDir);
}

std::string Buffer::Text() const {
  std::string out;
  out.reserve(static_cast<size_t>(ByteLength()));
  const std::string_view eol = ending == LineEnding::CRLF ? "\r\n" : "\n";
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) {
      out += eol;
    }
    out += lines[i];
  }
  return out;
}

int Buffer::LineLength(int index) const {
  return CharCount(Line(index));
}

Position Buffer::Clamp(Position p) const {
  if (p.line < 0) {
    return {0, 0};
  }
  if (p.line >= LineCount()) {
    return End();
  }
  return {p.line, std::clamp(p.column, 0, LineLength(p.line))};
}

Position Buffer::End() const {
  return {LineCount() - 1, LineLength(LineCount() - 1)};
}

std::string Buffer::TextIn(Position from, Position to) const {
  from = Clamp(from);
  to = Clamp(to);
  if (to < from) {
    std::swap(from, to);
  }
  std::string_view first = Line(from.line);
  if (from.line == to.line) {
    const size_t a = ByteOffset(first, from.column);
    return std::string(first.substr(a, ByteOffset(first, to.column) - a));
  }
  std::string out(first.substr(ByteOffset(first, from.column)));
  for (int i = from.line + 1; i < to.line; ++i) {
    out += '\n';
    out += Line(i);
  }
  std::string_view last = Line(to.line);
  out += '\n';
  out += last.substr(0, ByteOffset(last, to.column));
  return out;
}

Position Buffer::apply(Position from, Position to, std::string_view text) {
  // Expects clamped positions in order. The kept ends of the first and last line are copied out
  // because the views point into strings that are overwritten below.
  const std::string_view first = Line(from.line);
  const std::string_view last = Line(to.line);
  std::string head(first.substr(0, ByteOffset(first, from.column)));
  std::string tail(last.substr(ByteOffset(last, to.column)));

  std::vector<std::string> added;
  size_t start = 0;
  while (true) {
    const size_t nl = text.find('\n', start);
    added.emplace_back(text.substr(start, nl == std::string_view::npos ? nl : nl - start));
    if (nl == std::string_view::npos) {
      break;
    }
    start = nl + 1;
  }
  // Worked out before head and tail are joined on, while the last piece is still only new text.
  // "ab\ncde" put at {3, 5} ends at {4, 3}, but "ab" alone ends at {3, 7}.
  const Position endOfNew{from.line + static_cast<int>(added.size()) - 1,
                          (added.size() == 1 ? from.column : 0) + CharCount(added.back())};
  added.front().insert(0, head);
  added.back() += tail;

  const int removedCount = to.line - from.line + 1;
  for (int i = from.line; i <= to.line; ++i) {
    bytes -= static_cast<std::int64_t>(lines[static_cast<size_t>(i)].size());
  }
  for (const std::string& line : added) {
    bytes += static_cast<std::int64_t>(line.size());
  }
  const auto at = lines.begin() + from.line;
  // Overwrites the lines both versions have in common and erases or inserts only the difference,
  // so an edit within one line moves no other line.
  const int common = std::min(removedCount, static_cast<int>(added.size()));
  std::move(added.begin(), added.begin() + common, at);
  if (removedCount > common) {
    lines.erase(at + common, at + removedCount);
  } else {
    lines.insert(at + common, std::make_move_iterator(added.begin() + common),
                 std::make_move_iterator(added.end()));
  }
  if (highlighter) {
    highlighter->Replaced(from.line, removedCount, static_cast<int>(added.size()));
  }
  return endOfNew;
}

Position Buffer::Replace(Position from, Position to, std::string_view text, EditKind kind) {
  from = Clamp(from);
  to = Clamp(to);
  if (to < from) {
    std::swap(from, to);
  }
  // Both texts are copied before apply changes the lines, so `text` may itself be a view into this
  // buffer.
  std::string inserted = normalizedBreaks(text);
  std::string removed = TextIn(from, to);
  // An edit that changes nothing must not clear the redo steps or take a new revision.
  if (inserted.empty() && removed.empty()) {
    return from;
  }
  const Position end = apply(from, to, inserted);
  record({from, std::move(removed), std::move(inserted)}, kind);
  return end;
}

// Tells whether record may merge the edit into the last step's single edit. Typing must continue
// exactly where the last insertion ended, without replacing anything or breaking the line. Because
// Replace drops empty edits, inserted.front() is there to read once removed is known to be empty.
bool Buffer::extendsLastStep(const Edit& edit, EditKind kind) const {
  if (undoSteps.empty() || kind == EditKind::Other) {
    return false;
  }
  const Step& step = undoSteps.back();
  if (step.sealed || step.kind != kind || step.edits.size() != 1) {
    return false;
  }
  const Edit& last = step.edits.back();
  if (kind == EditKind::Typing) {
    if (!edit.removed.empty() || !last.removed.empty() ||
        edit.from != EndOf(last.from, last.inserted) ||
        edit.inserted.find('\n') != std::string::npos) {
      return false;
    }
    // A new word starts a new step: undo takes back typing a word at a time.
    const bool spaceAfterWord =
        isBlank(edit.inserted.front()) && !last.inserted.empty() && !isBlank(last.inserted.back());
    return !spaceAfterWord;
  }
  if (!edit.inserted.empty() || !last.inserted.empty()) {
    return false;
  }
  // The first test is backspacing, where the new removal ends at the last one's start; the second
  // is deleting forwards, where the start stays put.
  return EndOf(edit.from, edit.removed) == last.from || edit.from == last.from;
}

void Buffer::record(Edit edit, EditKind kind) {
  redoSteps.clear();
  // Numbers are never reused. After edits 1 and 2 and one undo, a new edit gets 3, so a save made
  // at 2 still reads as modified.
  const std::uint64_t next = ++lastRevision;
  if (batchOpen) {
    undoSteps.back().edits.push_back(std::move(edit));
  } else if (extendsLastStep(edit, kind)) {
    Edit& last = undoSteps.back().edits.back();
    if (kind == EditKind::Typing) {
      last.inserted += edit.inserted;
    } else if (edit.from == last.from) {
      last.removed += edit.removed;
    } else {
      // Backspacing "c" and then "b" out of "abc" moves the start from column 2 to 1 and puts the
      // older text last, giving "bc".
      last.from = edit.from;
      last.removed = edit.removed + last.removed;
    }
  } else {
    if (!undoSteps.empty()) {
      undoSteps.back().sealed = true;
    }
    Step step;
    step.edits.push_back(std::move(edit));
    // A batch counts as Other whatever its first edit was, so later typing cannot merge into it.
    step.kind = openSteps > 0 ? EditKind::Other : kind;
    step.before = revision.load();
    undoSteps.push_back(std::move(step));
    batchOpen = openSteps > 0;
  }
  // Runs for merged and batched edits as well, so redoing the step restores the revision of its
  // latest edit.
  undoSteps.back().after = next;
  revision.store(next);
}

void Buffer::SealUndoStep() {
  if (!undoSteps.empty()) {
    undoSteps.back().sealed = true;
  }
}

void Buffer::BeginUndoStep() {
  // Only the outermost call acts. The step itself is made by the first edit in record, so a batch
  // without edits leaves nothing to undo.
  if (openSteps++ == 0) {
    SealUndoStep();
    batchOpen = false;
  }
}

void Buffer::EndUndoStep() {
  if (openSteps > 0 && --openSteps == 0) {
    SealUndoStep();
    batchOpen = false;
  }
}

std::optional<Position> Buffer::Undo() {
  if (undoSteps.empty()) {
    return std::nullopt;
  }
  Step step = std::move(undoSteps.back());
  undoSteps.pop_back();
  // Goes backwards because each edit's positions refer to the text as the edits before it left it.
  for (auto it = step.edits.rbegin(); it != step.edits.rend(); ++it) {
    apply(it->from, EndOf(it->from, it->inserted), it->removed);
  }
  const Edit& first = step.edits.front();
  const Position cursor = EndOf(first.from, first.removed);
  revision.store(step.before);
  // Sealed so that typing after a redo starts a step of its own.
  step.sealed = true;
  redoSteps.push_back(std::move(step));
  return cursor;
}

std::optional<Position> Buffer::Redo() {
  if (redoSteps.empty()) {
    return std::nullopt;
  }
  Step step = std::move(redoSteps.back());
  redoSteps.pop_back();
  for (const Edit& e : step.edits) {
    apply(e.from, EndOf(e.from, e.removed), e.inserted);
  }
  const Edit& last = step.edits.back();
  const Position cursor = EndOf(last.from, last.inserted);
  revision.store(step.after);
  if (!undoSteps.empty()) {
    undoSteps.back().sealed = true;
  }
  undoSteps.push_back(std::move(step));
  return cursor;
}

const std::vector<Span>* Buffer::Colors(int line) const {
  return highlighter ? highlighter->Spans(line) : nullptr;
}

bool Buffer::PrepareColors(int first, int last, std::chrono::steady_clock::time_point deadline) {
  // Without a highlighter there is nothing to wait for, so the answer is true.
  return highlighter == nullptr || highlighter->Prepare(lines, first, last, deadline);
}

}  // namespace corvane::toolkit::editor
