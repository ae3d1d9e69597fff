/*
 * Checks that raw terminal output is turned into the text a reader would have seen, with escape
 * sequences dropped and cursor movement, erasing and overwriting applied. Output goes in through
 * Feed, which returns the lines that have ended, and Finish hands over the unfinished rest, so the
 * tests join both. A column count given to Feed makes long lines wrap into rows that still form
 * one line.
 */
#include <gtest/gtest.h>

#include <string>

#include "toolkit/terminal/plain_text.h"

namespace corvane::toolkit::terminal {
namespace {

struct Case {
  const char* name;
  std::string output;
  std::string text;
};

TEST(PlainText, KeepsWhatAReaderSawAndDropsTheRest) {
  // In the delete and insert case the cursor goes back to d, two characters are removed to leave
  // "abcf", one blank is put in before f, and Z fills it. Overwriting half of a wide character
  // leaves a blank for its other half, hence "目a x".
  const Case cases[] = {
      {"line endings", "one\r\ntwo\nthree", "one\ntwo\nthree"},
      {"colours", "\x1b[1;31merror\x1b[0m: \x1b[38;5;208mdisk\x1b[m\r\n", "error: disk\n"},
      {"titles and directories", "\x1b]0;user@host: ~\x07\x1b]7;file://h/tmp\x1b\\$ ls\r\n",
       "$ ls\n"},
      {"device control strings", "a\x1bPq#0;2;0;0;0\x1b\\b\r\n", "ab\n"},
      {"short sequences",
       "\x1b(B\x1b=\x1b"
       "7x\x1b"
       "8y\n",
       "xy\n"},
      {"backspace takes back", "lss\b \b -l\r\n", "ls -l\n"},
      {"backspace over a wide character", "ls 目录\b\b\x1b[K\r\n", "ls 目\n"},
      {"a wide character overwritten by halves", "目录x\b\b\ba\n", "目a x\n"},
      {"the cursor moved along the line", "abc\x1b[2Dx\x1b[Cz\n", "axcz\n"},
      {"characters deleted and inserted", "abcdef\x1b[3D\x1b[2P\x1b[@Z\n", "abcZf\n"},
      {"bytes that are not UTF-8",
       "a\xff\xe4\xb8"
       "b\n",
       "ab\n"},
      {"progress keeps its last state", "  5%\r 50%\r100%\r\ndone\n", "100%\ndone\n"},
      {"a line redrawn after a return", "$ sl\r\x1b[K$ ls\r\n", "$ ls\n"},
      {"tabs stay, bells go", "a\tb\x07\n", "a\tb\n"},
      {"a sequence cut short by another", "\x1b[12\x1b[1mbold\n", "bold\n"},
  };
  for (const Case& c : cases) {
    PlainText plain;
    std::string all = plain.Feed(c.output);
    all += plain.Finish();
    EXPECT_EQ(all, c.text) << c.name;

    // Byte by byte, as the slowest reads deliver it.
    PlainText slow;
    // One byte per call splits escape sequences and UTF-8 characters, so the parser must carry its
    // state from one Feed to the next.
    std::string pieces;
    for (const char b : c.output) {
      pieces += slow.Feed(std::string_view(&b, 1));
    }
    pieces += slow.Finish();
    EXPECT_EQ(pieces, c.text) << c.name << ", byte by byte";
  }
}

TEST(PlainText, ALongLineWrapsIntoRowsOfTheSameLine) {
  struct Wrapped {
    const char* name;
    std::string output;
    std::string text;
  };
  // Ten columns. The shell ends a full row with a space and a return to move to the next row.
  const Wrapped cases[] = {
      {"the shell's wrap", "$ echo abc \rdefgh\r\nout\r\n", "$ echo abcdefgh\nout\n"},
      {"a return goes to the row's start", "0123456789abc\rX\n", "0123456789Xbc\n"},
      {"backspace stops at the row's start", "0123456789ab\b\b\bZ\n", "0123456789Zb\n"},
      {"up a row and along it", "0123456789abc\x1b[A\rX\n", "X123456789abc\n"},
      {"a wide character that does not fit", "012345678目\n", "012345678 目\n"},
  };
  for (const Wrapped& c : cases) {
    PlainText plain;
    std::string all = plain.Feed(c.output, 10);
    all += plain.Finish();
    EXPECT_EQ(all, c.text) << c.name;
  }
}

TEST(PlainText, HandsOutOnlyEndedLinesUntilTheEnd) {
  PlainText plain;
  // "building" has no line end yet, so it is held back and comes out of Finish joined with the
  // dots fed later.
  EXPECT_EQ(plain.Feed("$ make\r\nbuilding"), "$ make\n");
  EXPECT_EQ(plain.Feed("..."), "");
  EXPECT_EQ(plain.Finish(), "building...");
}

}  // namespace
}  // namespace corvane::toolkit::terminal
