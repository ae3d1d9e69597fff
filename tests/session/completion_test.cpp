#include "session/completion.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "session/pipe_text.h"
#include "support/temp_home.h"
#include "toolkit/utf8.h"

namespace corvane::session {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

void makeFile(const fs::path& path, fs::perms mode = fs::perms(0644)) {
  testing::WriteBytes(path, "x");
  fs::permissions(path, mode);
}

// A working folder: a folder src holding main.cpp and mod.go, a program build.sh, a script
// run-me without a suffix but executable, a plain notes.txt and a hidden .env.
class CompletionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir.Path() / "src");
    makeFile(dir.Path() / "src/main.cpp");
    makeFile(dir.Path() / "src/mod.go");
    makeFile(dir.Path() / "build.sh");
    makeFile(dir.Path() / "run-me", fs::perms(0755));
    makeFile(dir.Path() / "notes.txt");
    makeFile(dir.Path() / ".env");
  }
  completionResult complete(std::string_view line) const {
    return Autocomplete(toolkit::DecodeUtf8(line), dir.Path().string());
  }
  testing::TempDir dir;
};

TEST_F(CompletionTest, AUniqueCandidateIsInsertedWithWhatFollowsIt) {
  struct Case {
    std::string_view line;
    std::string_view inserted;
  };
  const Case cases[] = {
      {"pw", "d "},               // a built-in command
      {"sr", "c/"},               // a folder in command position
      {"cat sr", "c/"},           // and as a path
      {"cat src/ma", "in.cpp "},  // a path under a folder
      {"ls | whi", "ch "},        // after a pipe the word is a command again
      {"cat no", "tes.txt "},     // after a command, a path
      {"ru", "n-me "},            // an executable file is a program
      {"cat .e", "nv "},          // hidden entries are paths too
  };
  for (const Case& c : cases) {
    const completionResult r = complete(c.line);
    EXPECT_TRUE(r.Handled) << c.line;
    EXPECT_EQ(toolkit::EncodeUtf8(r.Inserted), c.inserted) << c.line;
    EXPECT_EQ(toolkit::EncodeUtf8(r.NewLine), std::string(c.line) + std::string(c.inserted))
        << c.line;
  }
  EXPECT_TRUE(complete("pw").SingleMatch);
  EXPECT_TRUE(complete("pw").Erased.empty());
  EXPECT_FALSE(complete("ls | wh").SingleMatch);
  EXPECT_EQ(complete("ls | wh").Suggestions, (Texts{"which ", "whoami "}));
}

// The match ignores case but the line gets the real name: what was typed in another case is
// taken back and typed again.
TEST_F(CompletionTest, AWordTypedInAnotherCaseBecomesTheRealName) {
  fs::create_directory(dir.Path() / "Documents");
  fs::create_directory(dir.Path() / "Downloads");
  makeFile(dir.Path() / "Makefile");
  makeFile(dir.Path() / "makedirs.py");
  struct Case {
    std::string_view line;
    std::string_view erased;
    std::string_view inserted;
    std::string_view newLine;
  };
  const Case cases[] = {
      {"GI", "GI", "git ", "git "},
      {"cd doc", "doc", "Documents/", "cd Documents/"},
      {"cd DOWN", "OWN", "ownloads/", "cd Downloads/"},
      {"cd Doc", "", "uments/", "cd Documents/"},
      {"cat d", "d", "Do", "cat Do"},    // what both folders share, in their case
      {"cat MAKE", "", "", "cat MAKE"},  // "Make…" and "make…" share no text of one case
  };
  for (const Case& c : cases) {
    const completionResult r = complete(c.line);
    EXPECT_TRUE(r.Handled) << c.line;
    EXPECT_EQ(toolkit::EncodeUtf8(r.Erased), c.erased) << c.line;
    EXPECT_EQ(toolkit::EncodeUtf8(r.Inserted), c.inserted) << c.line;
    EXPECT_EQ(toolkit::EncodeUtf8(r.NewLine), c.newLine) << c.line;
  }
}

TEST_F(CompletionTest, SeveralCandidatesAreListedAndTheirCommonPrefixInserted) {
  const completionResult c = complete("c");
  EXPECT_TRUE(c.Handled);
  EXPECT_FALSE(c.SingleMatch);
  EXPECT_TRUE(c.Inserted.empty());
  EXPECT_EQ(c.Suggestions,
            (Texts{"cat ", "cd ", "chmod ", "chown ", "clear ", "cls ", "cmd ", "cp ", "curl "}));

  const completionResult ch = complete("ch");
  EXPECT_EQ(toolkit::EncodeUtf8(ch.Inserted), "");
  const completionResult cho = complete("cHo");
  EXPECT_EQ(toolkit::EncodeUtf8(cho.Erased), "Ho");  // one left: chown, in its own case
  EXPECT_EQ(toolkit::EncodeUtf8(cho.Inserted), "hown ");

  const completionResult src = complete("cat src/m");
  EXPECT_EQ(src.Suggestions, (Texts{"src/main.cpp ", "src/mod.go "}));
  EXPECT_EQ(toolkit::EncodeUtf8(src.NewLine), "cat src/m");
}

TEST_F(CompletionTest, AnEmptyWordListsTheFolder) {
  const Texts all{".env", "build.sh", "notes.txt", "run-me", "src/"};
  for (std::string_view line : {"   ", "ls;", "make &&"}) {
    const completionResult r = complete(line);
    EXPECT_TRUE(r.Handled) << line;
    EXPECT_EQ(r.Suggestions, all) << line;
    EXPECT_TRUE(r.Inserted.empty()) << line;
  }
  // After a command and a blank the next word is a path not yet begun.
  const completionResult path = complete("cat ");
  EXPECT_EQ(path.Suggestions, (Texts{".env ", "build.sh ", "notes.txt ", "run-me ", "src/"}));
  EXPECT_EQ(toolkit::EncodeUtf8(complete("cat src/").Inserted), "m");
}

TEST_F(CompletionTest, NothingToOfferLeavesTabUnhandled) {
  EXPECT_FALSE(complete("").Handled);
  EXPECT_FALSE(complete("zzz").Handled);
  EXPECT_FALSE(complete("cat zzz").Handled);
  // An unreadable working folder leaves the built-in commands only.
  const std::string nowhere = (dir.Path() / "missing").string();
  EXPECT_EQ(matchCommands("ru", nowhere), Texts{});
  EXPECT_EQ(matchCommands("pw", nowhere), Texts{"pwd "});
  EXPECT_EQ(matchFilesAndDirs("", nowhere), Texts{});
  EXPECT_FALSE(listAllDirEntries(toolkit::DecodeUtf8(";"), nowhere).Handled);
  // An absolute folder is read wherever the working folder is.
  EXPECT_EQ(matchFilesAndDirs((dir.Path() / "src/../src/ma").string(), nowhere),
            Texts{(dir.Path() / "src/../src/main.cpp ").string()});
}

TEST(CompletionWords, TheLastWordAndWhetherItIsACommand) {
  struct Case {
    std::string_view text;
    std::string_view word;
    size_t start;
    bool command;
  };
  const Case cases[] = {
      {"ls", "ls", 0, true}, {"cat fi", "fi", 4, false},    {"ls | gr", "gr", 5, true},
      {"a;b", "b", 2, true}, {"make && ma", "ma", 8, true}, {"ls;", "", 3, true},
      {"   ", "", 3, true},  {"echo a\tb", "b", 7, false},
  };
  for (const Case& c : cases) {
    const LastWord last = extractLastWord(c.text);
    EXPECT_EQ(last.word, c.word) << c.text;
    EXPECT_EQ(last.start, c.start) << c.text;
    EXPECT_EQ(isFirstWord(c.text, last.start), c.command) << c.text;
  }
}

TEST(CompletionPrefix, KeepsCaseAndWholeCharacters) {
  EXPECT_EQ(longestCommonPrefix({}), "");
  EXPECT_EQ(longestCommonPrefix({"Makefile ", "makedirs/"}), "");
  EXPECT_EQ(longestCommonPrefix({"Makefile ", "Makedirs/"}), "Make");
  EXPECT_EQ(longestCommonPrefix({"abc"}), "abc");
  // 文 and 斋 share their first two bytes only.
  EXPECT_EQ(longestCommonPrefix({"中文 ", "中斋 "}), "中");
}

TEST(FormatSuggestions, LaysCandidatesOutInColumnsOf80) {
  EXPECT_EQ(FormatSuggestions({}), "");
  const std::string wide(30, 'w');
  EXPECT_EQ(FormatSuggestions({wide, "b", wide}), wide + std::string(3, ' ') + "b\r\n" + wide);
  const Texts small{"aaaaa", "bbbbb", "ccccc", "ddddd", "eeeee", "fffff", "ggggg"};
  const std::string pad(7, ' ');
  EXPECT_EQ(FormatSuggestions(small), "aaaaa" + pad + "bbbbb" + pad + "ccccc" + pad + "ddddd" +
                                          pad + "eeeee" + pad + "fffff\r\nggggg");
}

}  // namespace
}  // namespace corvane::session
