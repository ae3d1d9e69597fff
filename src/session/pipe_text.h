#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The text handling of the pipe shell: what a terminal's line discipline and the console's code
// page conversion would otherwise do.
namespace corvane::session {

struct Utf8Check {
  bool valid = false;
  size_t tail = 0;  // bytes of a character cut short at the end, which may still complete
};
// Whether the bytes are UTF-8, allowing a character cut short at the end.
Utf8Check isUTF8(std::string_view bytes);

// Columns a character takes on the terminal: 2 for wide East Asian characters, else 1.
int runeWidth(char32_t c);

// The position after the escape sequence that starts at i (i itself when none starts there).
size_t skipEscapeSequence(std::u32string_view keys, size_t i);

// Turns bare line feeds into CR LF, also when the CR ended the previous chunk.
class crlfNormalizer {
 public:
  std::string Normalize(std::string_view chunk);

 private:
  unsigned char lastByte = 0;
};

// Turns the shell's output into UTF-8 chunk by chunk: output in the code page is converted,
// output that already is UTF-8 passes as it is, and a character cut in two by a read waits for
// its other half.
class OutputDecoder {
 public:
  explicit OutputDecoder(std::uint32_t codePage) : codePage(codePage) {}
  std::string Feed(std::string_view chunk);
  // What was held back when the output ends.
  std::string Finish();

 private:
  bool converts() const;

  std::uint32_t codePage;
  std::string held;
};

}  // namespace corvane::session
