#pragma once

#include <cstddef>
#include <string_view>

namespace corvane::toolkit::editor {

// Characters of a line's bytes. A byte that does not start a well-formed UTF-8 sequence counts
// as one character of its own, so any file's bytes survive editing unchanged.
int CharLength(std::string_view text, size_t at);
int CharCount(std::string_view text);
// Byte offset of the character `column`; the line's length when the column is past its end.
size_t ByteOffset(std::string_view text, int column);
// The character column a byte offset falls in.
int ColumnAt(std::string_view text, size_t byte);
char32_t DecodeAt(std::string_view text, size_t at);

// Cells a character takes in the monospace grid: 2 for East Asian wide and full-width ones.
int CellWidth(char32_t c);
inline constexpr int kTabCells = 4;

enum class CharClass { Space, Word, Other };
CharClass ClassOf(char32_t c);

}  // namespace corvane::toolkit::editor

namespace corvane::toolkit::editor {

// The grid cell a column starts at, tabs stopping every kTabCells cells.
int CellOfColumn(std::string_view line, int column);
// The column whose start is nearest the cell (a fraction picks the nearer side of a character).
int ColumnOfCell(std::string_view line, double cell);

}  // namespace corvane::toolkit::editor
