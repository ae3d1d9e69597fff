/*
 * Searches a buffer line by line and maps byte hits to the character columns that positions use.
 * Query and line both go through `searchable`, which folds one byte into one byte, so an offset
 * found in the folded copy is also valid in the original line. That is why `ReplaceAll` can search
 * the folded text yet copy from the real one. As lines are searched singly, queries holding a line
 * break are turned away.
 */
#include "toolkit/editor/search.h"

#include <string>

#include "toolkit/editor/text_units.h"

namespace corvane::toolkit::editor {
namespace {

char folded(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The line as searched: folded to lower case unless case matters.
std::string_view searchable(std::string_view line, bool matchCase, std::string& scratch) {
  if (matchCase) {
    return line;
  }
  scratch.assign(line);
  for (char& c : scratch) {
    c = folded(c);
  }
  // The view points into `scratch`, so it holds only until that string is reassigned or destroyed;
  // callers keep separate strings for needle and line.
  return scratch;
}

Range rangeAt(std::string_view line, int index, size_t byte, size_t length) {
  return {{index, ColumnAt(line, byte)}, {index, ColumnAt(line, byte + length)}};
}

}  // namespace

std::optional<Range> FindMatch(const Buffer& buffer, std::string_view query, bool matchCase,
                               Position from, bool backwards) {
  if (query.empty() || query.find('\n') != std::string_view::npos) {
    return std::nullopt;
  }
  std::string needleScratch;
  const std::string_view needle = searchable(query, matchCase, needleScratch);
  std::string scratch;
  from = buffer.Clamp(from);
  const int count = buffer.LineCount();
  // Every line once, starting and ending on the cursor's line, which is searched on both sides.
  for (int step = 0; step <= count; ++step) {
    const int index =
        backwards ? ((from.line - step) % count + count) % count : (from.line + step) % count;
    const std::string_view line = buffer.Line(index);
    const std::string_view hay = searchable(line, matchCase, scratch);
    const size_t cursorByte = ByteOffset(line, from.column);
    size_t found = std::string_view::npos;
    if (!backwards) {
      // A match starting right at the cursor counts as the next one.
      const size_t start = step == 0 ? cursorByte : 0;
      found = hay.find(needle, start);
      // Back on the cursor's line, a first hit at or after the cursor means nothing lies before
      // it.
      if (step == count && found != std::string_view::npos && found >= cursorByte) {
        found = std::string_view::npos;
      }
    } else if (step == 0) {
      // The match must end at or before the cursor: at byte 5 with a 3-byte needle it starts at
      // byte 2 or earlier. The size test keeps the unsigned subtraction from wrapping.
      found = cursorByte >= needle.size() ? hay.rfind(needle, cursorByte - needle.size())
                                          : std::string_view::npos;
    } else {
      found = hay.rfind(needle);
      if (step == count && found != std::string_view::npos && found + needle.size() <= cursorByte) {
        found = std::string_view::npos;
      }
    }
    if (found != std::string_view::npos) {
      return rangeAt(line, index, found, needle.size());
    }
  }
  return std::nullopt;
}

bool IsMatch(const Buffer& buffer, Range range, std::string_view query, bool matchCase) {
  if (query.empty() || range.first.line != range.second.line) {
    return false;
  }
  std::string text = buffer.TextIn(range.first, range.second);
  std::string a;
  std::string b;
  return searchable(text, matchCase, a) == searchable(query, matchCase, b);
}

int ReplaceAll(Buffer& buffer, std::string_view query, std::string_view replacement,
               bool matchCase) {
  if (query.empty() || query.find('\n') != std::string_view::npos) {
    return 0;
  }
  std::string needleScratch;
  const std::string_view needle = searchable(query, matchCase, needleScratch);
  std::string scratch;
  int replaced = 0;
  buffer.BeginUndoStep();
  for (int index = 0; index < buffer.LineCount(); ++index) {
    const std::string_view line = buffer.Line(index);
    const std::string_view hay = searchable(line, matchCase, scratch);
    size_t found = hay.find(needle);
    if (found == std::string_view::npos) {
      continue;
    }
    std::string rebuilt;
    size_t copied = 0;
    // Resumes after the whole match, so matches don't overlap: "aa" is replaced once in "aaa". The
    // inserted text is not searched.
    for (; found != std::string_view::npos; found = hay.find(needle, found + needle.size())) {
      rebuilt.append(line.substr(copied, found - copied));
      rebuilt.append(replacement);
      copied = found + needle.size();
      ++replaced;
    }
    rebuilt.append(line.substr(copied));
    // Measured before the edit, while `line` still shows the old text.
    const int lineLength = CharCount(line);
    // A replacement holding line breaks adds lines: the next line to search moves on with them.
    const Position end = buffer.Replace({index, 0}, {index, lineLength}, rebuilt);
    index = end.line;
  }
  buffer.EndUndoStep();
  return replaced;
}

}  // namespace corvane::toolkit::editor
