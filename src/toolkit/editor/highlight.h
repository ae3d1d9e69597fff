#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/editor/language.h"

namespace corvane::toolkit::editor {

// What a piece of a line is, as far as colouring goes.
enum class TokenKind : std::uint8_t {
  Normal,
  Keyword,
  Type,
  String,
  Comment,
  Number,
  Preprocessor,
  Function,
  Variable,
  Symbol,
};

// A coloured piece of one line, in bytes.
struct Span {
  int start = 0;
  int length = 0;
  TokenKind kind = TokenKind::Normal;
  friend bool operator==(const Span&, const Span&) = default;
};

// Colours a buffer's lines lazily: a line is coloured from the state the line before it ended in,
// only when it is asked for, and an edit recolours from the changed line on only as far as its
// end state differs from before. Lines come from the owner; UI thread only.
class Highlighter {
 public:
  // Null when the definition cannot be loaded from the data folder (missing, or broken).
  static std::unique_ptr<Highlighter> For(const Language& language, const std::string& dataDir);
  ~Highlighter();
  Highlighter(const Highlighter&) = delete;
  Highlighter& operator=(const Highlighter&) = delete;

  // Lines [first, first + removed) became [first, first + added).
  void Replaced(int first, int removed, int added);
  // Colours the lines [first, last] until the deadline, going on from the first line whose start
  // state is unknown; true when they all are. Lines far below what is coloured are coloured
  // from a little above them, as if a fresh state started there: a jump to the end of a large
  // file costs a screenful, not the file.
  bool Prepare(const std::vector<std::string>& lines, int first, int last,
               std::chrono::steady_clock::time_point deadline);
  // The spans of a line: exact for lines before the first unknown start state, else the last
  // ones worked out for it (while a recolouring catches up); null when never coloured.
  const std::vector<Span>* Spans(int line) const;

 private:
  struct Impl;
  explicit Highlighter(std::unique_ptr<Impl> impl);

  std::unique_ptr<Impl> impl;
  int ready = 0;
  int anchor = 0;  // the line coloured from the definition's start state
};

}  // namespace corvane::toolkit::editor
