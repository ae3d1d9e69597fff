#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane::toolkit::terminal {

// Turns a program's terminal output into the plain text a reader of a log expects, chunk by
// chunk. Each line is kept as the terminal would show it: the cursor moves with backspace, a
// carriage return and the sequences that move it along the line, overwrites what is there
// (a wide character takes two columns), and erasing and deleting characters apply, so a line
// edited at the shell's prompt or a progress line is logged as it ended up. Given the terminal's
// width, a line longer than it wraps onto rows of the same line as on the screen, where a
// carriage return goes back to the start of the row only (the shell relies on that to edit a
// long command). Every other escape sequence (colours, titles, device control strings) and
// control character is dropped, also when a read cuts one in two. Lines are handed out once they
// end, a wrapped line whole.
class PlainText {
 public:
  // Starts in the middle of a row that shows `text` before the cursor at `column`, as when a log
  // begins at a prompt.
  void Resume(std::string_view text, int column);
  // The lines completed by this chunk, each ending in a line feed. `cols` is the terminal's
  // width as the chunk arrived; 0 for none, when lines never wrap.
  std::string Feed(std::string_view chunk, int cols = 0);
  // The line not yet ended, when the output stops.
  std::string Finish();

 private:
  enum class State { Text, Escape, Intermediate, Csi, String, StringEscape };
  void byte(char c);
  void put(std::string glyph, int width);
  // Where the cursor is: one column back while a wrap is pending at the row's end.
  size_t cursor() const;
  size_t rowStart() const;
  size_t rowEnd() const;  // one past the row's last column
  void moveTo(size_t to);
  void control(char c);
  void csi(char final);
  void endLine();
  int param(size_t i, int fallback) const;

  State state = State::Text;
  std::string pending;    // the bytes of a UTF-8 character not complete yet
  std::string csiParams;  // the parameter bytes of the control sequence being read
  // The line's columns: a character, or empty for the second column of a wide one.
  std::vector<std::string> cells;
  size_t column = 0;
  bool wrapPending = false;  // a character filled the row's last column
  size_t width = 0;          // the terminal's, 0: unknown
  std::string done;
};

}  // namespace corvane::toolkit::terminal
