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
  // Colours the lines up to `last` (from the first one whose start state is unknown) until the
  // deadline; true when they all are.
  bool Prepare(const std::vector<std::string>& lines, int last,
               std::chrono::steady_clock::time_point deadline);
  // The spans of a line: exact for lines before the first unknown start state, else the last
  // ones worked out for it (while a recolouring catches up); null when never coloured.
  const std::vector<Span>* Spans(int line) const;
  // Lines whose start state is known.
  int Ready() const { return ready; }

 private:
  struct Impl;
  explicit Highlighter(std::unique_ptr<Impl> impl);

  std::unique_ptr<Impl> impl;
  int ready = 0;
};

}  // namespace corvane::toolkit::editor
