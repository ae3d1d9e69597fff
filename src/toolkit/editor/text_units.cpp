/*
 * Converts between the three measures of a line: bytes, columns (characters) and grid cells. The
 * walks over a line all step by `CharLength`, so they agree on where characters begin, malformed
 * bytes included. Conversions walk from the line's start, so their cost grows with the distance
 * covered.
 */
#include "toolkit/editor/text_units.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "toolkit/utf8.h"

namespace corvane::toolkit::editor {
namespace {

// Ranges of East Asian Wide (W) and Fullwidth (F) characters, the ones a terminal grid gives
// two cells.
constexpr std::pair<char32_t, char32_t> kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x18AFF},
    {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E},
    {0x1F191, 0x1F19A}, {0x1F200, 0x1F251}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF},
    {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x3FFFD},
};

}  // namespace

// At least 1, even where no valid sequence starts, so the loops stepping by it always advance.
int CharLength(std::string_view text, size_t at) {
  return static_cast<int>(std::max<size_t>(1, Utf8SequenceAt(text, at)));
}

int CharCount(std::string_view text) {
  int count = 0;
  for (size_t i = 0; i < text.size(); i += static_cast<size_t>(CharLength(text, i))) {
    ++count;
  }
  return count;
}

// In "aéb", column 2 is byte 3, as "é" takes two bytes. A column of zero or less gives 0.
size_t ByteOffset(std::string_view text, int column) {
  size_t i = 0;
  for (int c = 0; c < column && i < text.size(); ++c) {
    i += static_cast<size_t>(CharLength(text, i));
  }
  return std::min(i, text.size());
}

// Counts the characters that start before `byte`: in "aéb", byte 3 gives column 2.
int ColumnAt(std::string_view text, size_t byte) {
  int column = 0;
  for (size_t i = 0; i < byte && i < text.size(); i += static_cast<size_t>(CharLength(text, i))) {
    ++column;
  }
  return column;
}

char32_t DecodeAt(std::string_view text, size_t at) {
  // Kept as the answer when no codepoint is reported for the bytes.
  char32_t decoded = kReplacementCharacter;
  ForEachCodepoint(text.substr(at, static_cast<size_t>(CharLength(text, at))),
                   [&](char32_t c) { decoded = c; });
  return decoded;
}

int CellWidth(char32_t c) {
  // Below the first wide range, so common text skips the lookup.
  if (c < 0x1100) {
    return 1;
  }
  // Finds the first range starting after `c`; only the one before it can hold `c`. This needs
  // `kWide` sorted and free of overlaps. 0x2330 lands after the range ending at 0x232A, so it
  // takes one cell.
  auto it = std::upper_bound(std::begin(kWide), std::end(kWide), c,
                             [](char32_t v, const auto& range) { return v < range.first; });
  return it != std::begin(kWide) && c <= std::prev(it)->second ? 2 : 1;
}

CharClass ClassOf(char32_t c) {
  // Tested first, since the ideographic space 0x3000 would otherwise count as a word character, as
  // everything else from 0x80 up does.
  if (c == U' ' || c == U'\t' || c == 0x3000) {
    return CharClass::Space;
  }
  if ((c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') ||
      c == U'_' || c >= 0x80) {
    return CharClass::Word;
  }
  return CharClass::Other;
}

}  // namespace corvane::toolkit::editor

namespace corvane::toolkit::editor {

// A column past the end gives the line's whole width.
int CellOfColumn(std::string_view line, int column) {
  int cell = 0;
  size_t i = 0;
  for (int c = 0; c < column && i < line.size(); ++c) {
    const char32_t ch = DecodeAt(line, i);
    // In "a\tb" the tab starts at cell 1 and moves to 4, where "b" begins; a tab already on a stop
    // takes all four cells.
    cell = ch == U'\t' ? (cell / kTabCells + 1) * kTabCells : cell + CellWidth(ch);
    i += static_cast<size_t>(CharLength(line, i));
  }
  return cell;
}

int ColumnOfCell(std::string_view line, double cell) {
  int at = 0;
  int column = 0;
  for (size_t i = 0; i < line.size(); i += static_cast<size_t>(CharLength(line, i))) {
    const char32_t ch = DecodeAt(line, i);
    const int next = ch == U'\t' ? (at / kTabCells + 1) * kTabCells : at + CellWidth(ch);
    // Compares with the middle of the character: for a wide one on cells 2 and 3 the middle is
    // 3.0, so 2.9 picks the column before it and 3.0 goes on.
    if (cell < (at + next) / 2.0) {
      return column;
    }
    at = next;
    ++column;
  }
  // Beyond the last character, the result is the column at the line's end.
  return column;
}

}  // namespace corvane::toolkit::editor
