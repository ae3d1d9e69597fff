/*
 * Looks languages up by file name and checks the colour spans a buffer computes with them. A test
 * sets the language first, then has PrepareColors work on a range of lines, last line included,
 * until a deadline, and only then reads the spans. Whether a line begins inside a comment depends
 * on the lines before it, so the tests follow that state across lines, edits, skipped lines and
 * far jumps. Missing language data must leave the text plain and editable.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "support/temp_home.h"
#include "toolkit/editor/buffer.h"
#include "toolkit/editor/language.h"

namespace corvane::toolkit::editor {
namespace {

struct LookupCase {
  const char* fileName;
  const char* displayName;  // empty: no language
};

class LanguageLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(LanguageLookup, FindsTheLanguageByFileName) {
  auto language = LanguageForFileName(GetParam().fileName);
  if (std::string_view(GetParam().displayName).empty()) {
    // The message is evaluated only when the check fails, that is when a language was found, so it
    // never reads an empty result.
    EXPECT_FALSE(language) << language->displayName;
    return;
  }
  ASSERT_TRUE(language);
  EXPECT_EQ(language->displayName, GetParam().displayName);
  EXPECT_FALSE(language->definition.empty());
}

// Directories in the path do not matter, nor does the case of the extension: "/etc/nginx/x.PY" is
// Python.
INSTANTIATE_TEST_SUITE_P(
    Editor, LanguageLookup,
    ::testing::Values(LookupCase{"x.py", "Python"}, LookupCase{"Makefile", "Makefile"},
                      LookupCase{"deploy.sh", "Shell"}, LookupCase{"package.json", "JSON"},
                      LookupCase{"compose.yaml", "YAML"}, LookupCase{"ci.yml", "YAML"},
                      LookupCase{"main.go", "Go"}, LookupCase{"schema.sql", "SQL"},
                      LookupCase{"view.cpp", "C++"}, LookupCase{"settings.ini", "INI"},
                      LookupCase{"README.md", "Markdown"}, LookupCase{"/etc/nginx/x.PY", "Python"},
                      LookupCase{"unknown.xyz", ""}, LookupCase{"notes.txt", ""},
                      LookupCase{"", ""}),
    [](const auto& info) {
      // GoogleTest allows only letters, digits and underscores in a test name and no empty one, so
      // "x.py" becomes "x_py" and the empty file name "empty".
      std::string name;
      for (char c : std::string(info.param.fileName)) {
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can hold.
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      }
      return name.empty() ? std::string("empty") : name;
    });

// A deadline far enough away that colouring should finish. It counts from the call, so each
// PrepareColors gets a new one.
auto soon() {
  return std::chrono::steady_clock::now() + std::chrono::seconds(10);
}

// The kind of the span covering a byte of a line; Normal outside every span.
TokenKind kindAt(const Buffer& b, int line, int byte) {
  // Colors gives null for a line that has not been coloured, so the line has to be prepared before
  // this is called. A span's end is exclusive.
  for (const Span& s : *b.Colors(line)) {
    if (byte >= s.start && byte < s.start + s.length) {
      return s.kind;
    }
  }
  return TokenKind::Normal;
}

TEST(Highlight, ColoursKeywordsStringsAndCommentsAtTheirColumns) {
  Buffer b("int main() {\n  return \"hi\"; // done\n}\n");
  b.SetLanguage(*LanguageForFileName("a.c"));
  ASSERT_TRUE(b.PrepareColors(0, b.LineCount() - 1, soon()));
  EXPECT_EQ(kindAt(b, 0, 0), TokenKind::Type);     // "int"
  EXPECT_EQ(kindAt(b, 1, 2), TokenKind::Keyword);  // "return"
  EXPECT_EQ(kindAt(b, 1, 8), TokenKind::Normal);
  // The string covers both quotes, bytes 9 and 12, and the comment runs from byte 15 to the last
  // byte, 21.
  EXPECT_EQ(kindAt(b, 1, 9), TokenKind::String);
  EXPECT_EQ(kindAt(b, 1, 12), TokenKind::String);
  EXPECT_EQ(kindAt(b, 1, 15), TokenKind::Comment);
  EXPECT_EQ(kindAt(b, 1, 21), TokenKind::Comment);
}

TEST(Highlight, AMultiLineCommentCarriesToTheNextLinesAndAnEditRecolours) {
  Buffer b("x = 1; /* open\nstill comment\nclose */ y = 2;\nint z;");
  b.SetLanguage(*LanguageForFileName("a.c"));
  ASSERT_TRUE(b.PrepareColors(0, 3, soon()));
  EXPECT_EQ(kindAt(b, 1, 0), TokenKind::Comment);
  EXPECT_EQ(kindAt(b, 2, 0), TokenKind::Comment);
  EXPECT_EQ(kindAt(b, 2, 9), TokenKind::Normal);
  EXPECT_EQ(kindAt(b, 3, 0), TokenKind::Type);

  b.Erase({0, 7}, {0, 9});  // the comment no longer opens
  ASSERT_TRUE(b.PrepareColors(0, 3, soon()));
  EXPECT_NE(kindAt(b, 1, 0), TokenKind::Comment);
  EXPECT_EQ(kindAt(b, 3, 0), TokenKind::Type);
}

TEST(Highlight, AVeryLongLineStaysPlainAndTheStateBeforeItCarriesPast) {
  // Adds 13 bytes at a time and ends at 4004. The line holds keywords and strings, so staying
  // plain is a result and not for want of anything to colour.
  std::string longLine;
  while (longLine.size() < 4000) {
    longLine += "var a = \"x\"; ";
  }
  Buffer b("/* open\n" + longLine + "\nclose */ int z;\nint w;");
  b.SetLanguage(*LanguageForFileName("a.c"));
  ASSERT_TRUE(b.PrepareColors(0, 3, soon()));
  EXPECT_EQ(kindAt(b, 1, 0), TokenKind::Normal);
  EXPECT_EQ(kindAt(b, 2, 0), TokenKind::Comment) << "still inside the comment opened above";
  EXPECT_EQ(kindAt(b, 3, 0), TokenKind::Type);
}

TEST(Highlight, ColoursOnlyAsFarAsAskedAndResumesWhereItStopped) {
  std::string text;
  for (int i = 0; i < 1000; ++i) {
    text += "int v" + std::to_string(i) + " = 0;\n";
  }
  Buffer b(text);
  b.SetLanguage(*LanguageForFileName("a.c"));
  ASSERT_TRUE(b.PrepareColors(0, 10, soon()));
  EXPECT_NE(b.Colors(10), nullptr);
  EXPECT_EQ(b.Colors(500), nullptr) << "never asked for";
  // The deadline has already come, so the call returns false. A caller must take that as work left
  // over and ask again, as the next call does.
  EXPECT_FALSE(b.PrepareColors(0, 999, std::chrono::steady_clock::now()))
      << "no time left: nothing done, asked again later";
  ASSERT_TRUE(b.PrepareColors(0, 999, soon()));
  EXPECT_EQ(kindAt(b, 999, 0), TokenKind::Type);
}

TEST(Highlight, AJumpFarDownColoursTheViewWithoutTheLinesAbove) {
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    text += "int v" + std::to_string(i) + " = 0; /* n */\n";
  }
  Buffer b(text);
  b.SetLanguage(*LanguageForFileName("a.c"));
  ASSERT_TRUE(b.PrepareColors(19950, 19990, soon()));
  EXPECT_EQ(kindAt(b, 19990, 0), TokenKind::Type);
  EXPECT_EQ(kindAt(b, 19990, 16), TokenKind::Comment);
  EXPECT_EQ(b.Colors(1000), nullptr) << "the lines above were never coloured";
  b.Insert({19960, 0}, "/*\n");
  ASSERT_TRUE(b.PrepareColors(19950, 19990, soon()));
  EXPECT_EQ(kindAt(b, 19961, 0), TokenKind::Comment) << "the comment opened above goes on";
  ASSERT_TRUE(b.PrepareColors(0, 40, soon()));
  EXPECT_EQ(kindAt(b, 40, 0), TokenKind::Type);
}

TEST(Highlight, MissingDataColoursNothingWithoutFailing) {
  testing::TempDir home;
  const std::string empty = home.Path().string();
  EXPECT_FALSE(LanguageForFileName("x.py", empty));
  EXPECT_FALSE(LanguageForFileName("x.py", empty + "/no-such-dir"));

  Buffer b("def f():\n    return 1\n");
  b.SetLanguage({"Python", "python.lang"}, empty);
  // True means that no work is left, not that there are spans: without a definition Colors stays
  // null.
  EXPECT_TRUE(b.PrepareColors(0, 1, soon()));
  EXPECT_EQ(b.Colors(0), nullptr);
  b.SetLanguage({"Nothing", "no-such.lang"});
  EXPECT_EQ(b.Colors(0), nullptr);
  b.Insert({0, 0}, "# ");
  EXPECT_EQ(b.Text(), "# def f():\n    return 1\n");
}

}  // namespace
}  // namespace corvane::toolkit::editor
