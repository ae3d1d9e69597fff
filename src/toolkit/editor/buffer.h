#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/editor/highlight.h"
#include "toolkit/editor/language.h"

namespace corvane::toolkit::editor {

enum class LineEnding { LF, CRLF };

// A place in the text: zero-based line, and column in characters.
struct Position {
  int line = 0;
  int column = 0;
  friend auto operator<=>(const Position&, const Position&) = default;
};

// How an edit joins the undo history: runs of typing or of deleting undo together.
enum class EditKind { Other, Typing, Deleting };

// A text kept as lines, so that an edit touches its line and a view reads only the lines it
// shows. Created on any thread, then used on the UI thread; the modified state (IsModified,
// Revision, MarkSaved) is safe from any thread.
class Buffer {
 public:
  // Takes the line ending from the first line break (none: LF); the text joins with it again.
  explicit Buffer(std::string_view text);
  ~Buffer();
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  // Colours the text as the language; a definition that cannot be loaded colours nothing.
  void SetLanguage(const Language& language);
  void SetLanguage(const Language& language, const std::string& dataDir);

  std::string Text() const;
  int LineCount() const { return static_cast<int>(lines.size()); }
  std::int64_t ByteLength() const { return bytes + (LineCount() - 1) * endingBytes(); }
  LineEnding Ending() const { return ending; }

  // The content differs from the state last marked saved. Undoing back to that state counts as
  // unmodified again: a revision names a content state, not a number of edits.
  bool IsModified() const { return revision.load() != savedRevision.load(); }
  std::uint64_t Revision() const { return revision.load(); }
  void MarkSaved() { savedRevision.store(revision.load()); }
  void MarkSaved(std::uint64_t saved) { savedRevision.store(saved); }

  std::string_view Line(int index) const { return lines[static_cast<size_t>(index)]; }
  int LineLength(int index) const;  // characters
  Position Clamp(Position p) const;
  Position End() const;
  // The text between two positions, lines joined by "\n".
  std::string TextIn(Position from, Position to) const;

  // Replaces the text between two positions (either order) by `text`, whose line breaks may be
  // LF, CRLF or CR; returns where the new text ends.
  Position Replace(Position from, Position to, std::string_view text,
                   EditKind kind = EditKind::Other);
  Position Insert(Position at, std::string_view text, EditKind kind = EditKind::Other) {
    return Replace(at, at, text, kind);
  }
  void Erase(Position from, Position to) { Replace(from, to, {}); }
  // The next edit starts an undo step of its own (the cursor moved away, say).
  void SealUndoStep();
  // Edits made until EndUndoStep undo as one step.
  void BeginUndoStep();
  void EndUndoStep();

  // Undoes or redoes one step; the position is where the cursor belongs after it.
  std::optional<Position> Undo();
  std::optional<Position> Redo();

  // One indentation step in this file's own style: a tab, or the spaces its lines indent by.
  std::string_view IndentUnit() const { return indentUnit; }

  // Colour spans of a line, once worked out (see Highlighter); null without a language.
  const std::vector<Span>* Colors(int line) const;
  // Works out the colours of the lines [first, last] until the deadline; true when done.
  bool PrepareColors(int first, int last, std::chrono::steady_clock::time_point deadline);

 private:
  struct Edit {
    Position from;
    std::string removed;
    std::string inserted;
  };
  struct Step {
    std::vector<Edit> edits;
    EditKind kind = EditKind::Other;
    std::uint64_t before = 0;
    std::uint64_t after = 0;
    bool sealed = false;
  };

  int endingBytes() const { return ending == LineEnding::CRLF ? 2 : 1; }
  // Replaces without history; returns the end of the new text.
  Position apply(Position from, Position to, std::string_view text);
  bool extendsLastStep(const Edit& edit, EditKind kind) const;
  void record(Edit edit, EditKind kind);
  void detectIndent();

  std::vector<std::string> lines;
  std::int64_t bytes = 0;  // of the lines, line breaks not counted
  LineEnding ending = LineEnding::LF;
  std::string indentUnit = "    ";
  std::unique_ptr<Highlighter> highlighter;

  std::vector<Step> undoSteps;
  std::vector<Step> redoSteps;
  int openSteps = 0;       // BeginUndoStep nesting
  bool batchOpen = false;  // the last step takes the edits of the open BeginUndoStep
  std::uint64_t lastRevision = 0;
  std::atomic<std::uint64_t> revision{0};
  std::atomic<std::uint64_t> savedRevision{0};
};

// Where text ends when inserted at `from`.
Position EndOf(Position from, std::string_view text);

}  // namespace corvane::toolkit::editor
