/*
 * Edits text buffers directly, without a view, and compares the text, positions and undo states
 * that result. Positions are a line and a column, both counted from zero, and columns count
 * characters. Inside the buffer a line break is just a split between lines; Text() writes the
 * detected ending back between them, which is why ByteLength is compared with the size of Text()
 * rather than of the input. Undo steps and the modified flag are tested together, since going back
 * to the saved content has to clear the flag.
 */
#include <gtest/gtest.h>

#include <thread>

#include "toolkit/editor/buffer.h"
#include "toolkit/editor/search.h"

namespace corvane::toolkit::editor {
namespace {

// One loaded text with what the buffer must make of it. The first line break decides the ending
// for the whole text, so "a\r\nb\nc" is given back with CRLF twice. A break at the very end opens
// one more, empty line: "a\nb\n" has 3 lines. A lone CR in loaded text is an ordinary character.
struct EndingCase {
  const char* name;
  std::string_view text;
  LineEnding ending;
  int lines;
  std::string_view saved;  // what Text() gives back
};

class LineEndings : public ::testing::TestWithParam<EndingCase> {};

TEST_P(LineEndings, AreDetectedAndKeptByText) {
  const EndingCase& c = GetParam();
  Buffer b(c.text);
  EXPECT_EQ(b.Ending(), c.ending);
  EXPECT_EQ(b.LineCount(), c.lines);
  EXPECT_EQ(b.Text(), c.saved);
  EXPECT_EQ(b.ByteLength(), static_cast<std::int64_t>(b.Text().size()));
  EXPECT_FALSE(b.IsModified());
}

INSTANTIATE_TEST_SUITE_P(
    EditorBuffer, LineEndings,
    ::testing::Values(EndingCase{"lf", "a\nb\n", LineEnding::LF, 3, "a\nb\n"},
                      EndingCase{"crlf", "a\r\nb\r\n", LineEnding::CRLF, 3, "a\r\nb\r\n"},
                      EndingCase{"mixedFirstCrlf", "a\r\nb\nc", LineEnding::CRLF, 3, "a\r\nb\r\nc"},
                      EndingCase{"mixedFirstLf", "a\nb\r\nc", LineEnding::LF, 3, "a\nb\nc"},
                      EndingCase{"none", "just one line", LineEnding::LF, 1, "just one line"},
                      EndingCase{"empty", "", LineEnding::LF, 1, ""},
                      EndingCase{"onlyBreak", "\r\n", LineEnding::CRLF, 2, "\r\n"},
                      EndingCase{"loneCrStays", "a\rb\n", LineEnding::LF, 2, "a\rb\n"},
                      EndingCase{"cjk", "中文\r\n第二行", LineEnding::CRLF, 2, "中文\r\n第二行"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EditorBuffer, ByteLengthFollowsEditsWithCjkAndCrlf) {
  Buffer b("行一\r\nline two\r\n");
  b.Insert({0, 2}, "和中文");
  // The inserted "\n" is written back as CRLF, so it adds two bytes. The final text has 15 + 2, 4
  // + 2 and 2 + 2 bytes, 27 in all.
  b.Insert({1, 4}, "\n");
  b.Erase({2, 0}, {2, 2});
  EXPECT_EQ(b.Text(), "行一和中文\r\nline\r\nwo\r\n");
  EXPECT_EQ(b.ByteLength(), static_cast<std::int64_t>(b.Text().size()));
}

TEST(EditorBuffer, EditsAtLineBoundariesSplitAndJoinLines) {
  Buffer b("first\nsecond\nthird");
  b.Insert({0, 5}, "\n");  // split at the end of a line
  EXPECT_EQ(b.Text(), "first\n\nsecond\nthird");
  b.Erase({0, 5}, {1, 0});  // join it back
  EXPECT_EQ(b.Text(), "first\nsecond\nthird");
  // Keeps "fi" from the first line and "rd" from the third and joins them into one line.
  b.Erase({0, 2}, {2, 3});  // across lines
  EXPECT_EQ(b.Text(), "fird");
  EXPECT_EQ(b.LineCount(), 1);
  // Inserted text is split at CRLF, at a lone CR and at LF alike, unlike loaded text, where a lone
  // CR stays. The returned position is just behind the inserted "4", on the fourth line.
  const Position end = b.Insert({0, 2}, "1\r\n2\r3\n4");
  EXPECT_EQ(b.Text(), "fi1\n2\n3\n4rd");
  EXPECT_EQ(end, (Position{3, 1}));
  EXPECT_EQ(b.TextIn({0, 1}, {2, 1}), "i1\n2\n3");
  EXPECT_EQ(b.TextIn({2, 1}, {0, 1}), "i1\n2\n3") << "either order";
}

TEST(EditorBuffer, ColumnsCountCharactersNotBytesAndBadBytesSurvive) {
  const std::string latin1 = "caf\xE9 ok";  // not UTF-8
  Buffer b("中文字\n" + latin1);
  EXPECT_EQ(b.LineLength(0), 3);
  // The byte that is not UTF-8 counts as one column, so it can be erased and inserted again like a
  // character.
  EXPECT_EQ(b.LineLength(1), 7);
  b.Insert({0, 1}, "x");
  b.Erase({1, 3}, {1, 4});
  b.Insert({1, 3}, "\xE9");
  EXPECT_EQ(b.Text(), "中x文字\n" + latin1);
}

TEST(EditorBuffer, UndoBackToTheSavedStateIsUnmodified) {
  Buffer b("abc");
  b.Insert({0, 3}, "d", EditKind::Typing);
  EXPECT_TRUE(b.IsModified());
  b.MarkSaved();
  EXPECT_FALSE(b.IsModified());
  // The saved state is now "abcd". It lies in the middle of the undo history, so both a further
  // edit and an undo past it must report a modification.
  b.Insert({0, 4}, "e");
  EXPECT_TRUE(b.IsModified());
  b.Undo();
  EXPECT_FALSE(b.IsModified()) << "content is the saved one again";
  b.Undo();
  EXPECT_TRUE(b.IsModified());
  EXPECT_EQ(b.Text(), "abc");
  b.Redo();
  EXPECT_FALSE(b.IsModified());
  b.Insert({0, 0}, "z");  // a new edit after an undo makes a state never seen before
  b.Undo();
  EXPECT_FALSE(b.IsModified());
}

TEST(EditorBuffer, MarkSavedOfARevisionStaysModifiedAfterALaterEdit) {
  Buffer b("v1");
  b.Insert({0, 2}, "!");
  const std::uint64_t taken = b.Revision();
  b.Insert({0, 0}, ">");  // typed while the save ran
  // Marks the revision that was written, not the current one, so the ">" typed since still counts
  // as unsaved. The thread is joined before the buffer is looked at again.
  std::thread saver([&] { b.MarkSaved(taken); });
  saver.join();
  EXPECT_TRUE(b.IsModified());
  b.Undo();
  EXPECT_FALSE(b.IsModified()) << "back at the content that was written";
}

TEST(EditorBuffer, UndoTakesBackTypingAWordAtATimeAndDeletingRuns) {
  Buffer b("");
  Position p{0, 0};
  for (char c : std::string("hello world")) {
    p = b.Insert(p, std::string(1, c), EditKind::Typing);
  }
  // The space begins a new step together with the word after it, so the first undo takes back "
  // world" and the second "hello".
  b.Undo();
  EXPECT_EQ(b.Text(), "hello");
  b.Undo();
  EXPECT_EQ(b.Text(), "");
  b.Redo();
  b.Redo();
  EXPECT_EQ(b.Text(), "hello world");

  for (int i = 0; i < 3; ++i) {  // three backspaces
    // Each erase ends where the one before began: columns 10, 9 and 8. That makes them one run,
    // and undo puts the cursor back where the run started, at 11.
    b.Replace({0, 10 - i}, {0, 11 - i}, {}, EditKind::Deleting);
  }
  EXPECT_EQ(b.Text(), "hello wo");
  auto cursor = b.Undo();
  EXPECT_EQ(b.Text(), "hello world") << "one step for the run";
  EXPECT_EQ(cursor, (Position{0, 11}));

  b.Insert({0, 11}, "!", EditKind::Typing);
  // Ends the current step, so that the undo below takes back the "?" but not the "!".
  b.SealUndoStep();  // the cursor moved
  b.Insert({0, 12}, "?", EditKind::Typing);
  b.Undo();
  EXPECT_EQ(b.Text(), "hello world!");
}

TEST(EditorBuffer, ReplaceAllIsOneUndoStepAndMatchCaseCounts) {
  Buffer b("Foo foo\nfOO\nbar");
  EXPECT_EQ(ReplaceAll(b, "foo", "x", true), 1);
  EXPECT_EQ(b.Text(), "Foo x\nfOO\nbar");
  // "Foo" and "fOO" are what is left to match without regard to case; the exact pass above has
  // already replaced "foo".
  EXPECT_EQ(ReplaceAll(b, "foo", "几", false), 2);
  EXPECT_EQ(b.Text(), "几 x\n几\nbar");
  b.Undo();
  EXPECT_EQ(b.Text(), "Foo x\nfOO\nbar");
}

TEST(EditorBuffer, FindGoesRoundTheEndBothWays) {
  Buffer b("one two\ntwo three\none");
  auto m = FindMatch(b, "one", true, {0, 1}, false);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->first, (Position{2, 0}));
  m = FindMatch(b, "one", true, {2, 3}, false);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->first, (Position{0, 0})) << "wraps round";
  // Searching backwards from {1, 0} passes over the "two" that begins right there and finds the
  // one on the line before.
  m = FindMatch(b, "TWO", false, {1, 0}, true);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->first, (Position{0, 4}));
  EXPECT_FALSE(FindMatch(b, "TWO", true, {0, 0}, false));
}

// A text and the indentation step to be found in it. Depths of 2 and 4 spaces give a step of 2,
// and the single space before the "*" lines of a block comment is no step.
struct IndentCase {
  const char* name;
  std::string_view text;
  std::string_view unit;
};

class Indentation : public ::testing::TestWithParam<IndentCase> {};

TEST_P(Indentation, IsTheFilesOwn) {
  EXPECT_EQ(Buffer(GetParam().text).IndentUnit(), GetParam().unit);
}

INSTANTIATE_TEST_SUITE_P(Buffer, Indentation,
                         ::testing::Values(IndentCase{"tabs", "a:\n\tb\n\tc\n", "\t"},
                                           IndentCase{"twoSpaces", "a:\n  b:\n    c\n", "  "},
                                           IndentCase{"fourSpaces", "def f():\n    return 1\n",
                                                      "    "},
                                           IndentCase{"blockCommentAlignmentIgnored",
                                                      "/*\n * x\n */\nf {\n  y\n}", "  "},
                                           IndentCase{"noneFallsBackToFour", "a\nb\n", "    "}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane::toolkit::editor
