/*
 * Runs the desktop question against a shell script named zenity and checks both directions: the
 * arguments the script was given, and the answer made from its exit status, output and error text.
 * The fixture points PATH at a temporary folder, and fakeZenity has to write the script before a
 * question can be answered. The script overwrites its args file on each run, so argsSeen shows the
 * latest question.
 */
#include "platform/question_dialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/temp_home.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

// A stand-in for zenity on PATH that keeps its arguments, one per line, and exits as told.
class QuestionDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    oldPath = path != nullptr ? path : "";
    // PATH is replaced, not extended, so an installed zenity elsewhere cannot be found through it.
    setenv("PATH", bin.Path().c_str(), 1);
  }
  void TearDown() override { setenv("PATH", oldPath.c_str(), 1); }

  // Prints `out` and `err` as given (shell text) and exits with `status`.
  void fakeZenity(int status, std::string_view out = "", std::string_view err = "") {
    const fs::path script = bin.Path() / "zenity";
    // Both texts become printf formats inside single quotes, so a backslash and n print as a
    // newline, and the texts must hold no single quote or percent sign. The temporary stream
    // closes at the end of this statement, so the script is complete before it is run.
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                          << (bin.Path() / "args").string() << "\nprintf '" << out << "'\nprintf '"
                          << err << "' >&2\nexit " << status << "\n";
    fs::permissions(script, fs::perms::owner_all);
  }

  std::string argsSeen() { return testing::ReadBytes(bin.Path() / "args"); }

  testing::TempDir bin;
  std::string oldPath;
  // The parent window is hexadecimal: 1a is 1*16 + 10 = 26, the number expected after --attach=.
  DesktopQuestion question{.title = "退出 Corvane",
                           .message = "确定要退出吗？",
                           .detail = "• <b>a.py</b> 未保存",
                           .confirm = "确认退出",
                           .cancel = "取消",
                           .enterCancels = false,
                           .others = {},
                           .parentWindow = "x11:1a"};
};

TEST_F(QuestionDialog, TheDesktopsBoxAsksWithTheTextAsItIs) {
  fakeZenity(0);
  EXPECT_EQ(AskDesktopQuestion(question), kConfirmed);
  EXPECT_EQ(
      argsSeen(),
      "--question\n--no-markup\n--icon-name=dialog-warning\n--title=退出 Corvane\n"
      "--text=确定要退出吗？\n\n• <b>a.py</b> 未保存\n--ok-label=确认退出\n--cancel-label=取消\n"
      "--attach=26\n");
}

TEST_F(QuestionDialog, FurtherButtonsAnswerByTheLabelPrinted) {
  question.others = {"保存", "全部覆盖"};
  question.enterCancels = true;
  struct Case {
    int status;
    std::string_view out;
    std::optional<int> answer;
  };
  // Status 1 covers both cancelling and a further button, so the printed label decides. 全部覆盖 is
  // the second label and gives kFirstOther + 1, while 保 is just the start of 保存 and counts as
  // cancelled.
  for (const Case& c :
       {Case{1, "保存\\n", kFirstOther}, Case{1, "全部覆盖\\n", kFirstOther + 1},
        Case{1, "", kCancelled}, Case{1, "保\\n", kCancelled}, Case{0, "", kConfirmed}}) {
    SCOPED_TRACE(c.out);
    fakeZenity(c.status, c.out);
    EXPECT_EQ(AskDesktopQuestion(question), c.answer);
  }
  EXPECT_NE(
      argsSeen().find(
          "--cancel-label=取消\n--default-cancel\n--extra-button=保存\n--extra-button=全部覆盖\n"),
      std::string::npos)
      << argsSeen();
}

// A box that never showed must not read as "取消": the caller asks another way.
TEST_F(QuestionDialog, AnswersByStatusAndGivesWayWhenItCannotAsk) {
  struct Case {
    int status;
    std::string_view err;
    std::optional<int> answer;
  };
  // Status 1 with ordinary warnings is still a cancel, but with a display that cannot be opened it
  // gives no answer.
  for (const Case& c :
       {Case{0, "", kConfirmed}, Case{1, "", kCancelled},
        Case{1, "Gtk-WARNING: chatter\\n", kCancelled},
        Case{1, "(zenity:9): Gtk-WARNING **: cannot open display: :9\\n", std::nullopt},
        Case{5, "", std::nullopt}, Case{255, "", std::nullopt}}) {
    SCOPED_TRACE(c.err);
    fakeZenity(c.status, "", c.err);
    EXPECT_EQ(AskDesktopQuestion(question), c.answer);
  }
  fs::remove(bin.Path() / "zenity");
  EXPECT_EQ(AskDesktopQuestion(question), std::nullopt) << "none installed";
}

}  // namespace
}  // namespace corvane::platform
