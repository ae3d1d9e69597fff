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
    setenv("PATH", bin.Path().c_str(), 1);
  }
  void TearDown() override { setenv("PATH", oldPath.c_str(), 1); }

  void fakeZenity(int status) {
    const fs::path script = bin.Path() / "zenity";
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                          << (bin.Path() / "args").string() << "\nexit " << status << "\n";
    fs::permissions(script, fs::perms::owner_all);
  }

  std::string argsSeen() { return testing::ReadBytes(bin.Path() / "args"); }

  testing::TempDir bin;
  std::string oldPath;
  DesktopQuestion question{.title = "退出 Corvane",
                           .message = "确定要退出吗？",
                           .detail = "• <b>a.py</b> 未保存",
                           .confirm = "确认退出",
                           .cancel = "取消",
                           .parentWindow = "x11:1a"};
};

TEST_F(QuestionDialog, TheDesktopsBoxAsksWithTheTextAsItIs) {
  fakeZenity(0);
  EXPECT_EQ(AskDesktopQuestion(question), true);
  EXPECT_EQ(
      argsSeen(),
      "--question\n--no-markup\n--icon-name=dialog-warning\n--title=退出 Corvane\n"
      "--text=确定要退出吗？\n\n• <b>a.py</b> 未保存\n--ok-label=确认退出\n--cancel-label=取消\n"
      "--attach=26\n");
}

TEST_F(QuestionDialog, AnswersByStatusAndGivesWayWhenItCannotAsk) {
  struct Case {
    int status;
    std::optional<bool> answer;
  };
  for (const Case& c :
       {Case{0, true}, Case{1, false}, Case{5, std::nullopt}, Case{255, std::nullopt}}) {
    SCOPED_TRACE(c.status);
    fakeZenity(c.status);
    EXPECT_EQ(AskDesktopQuestion(question), c.answer);
  }
  fs::remove(bin.Path() / "zenity");
  EXPECT_EQ(AskDesktopQuestion(question), std::nullopt) << "none installed";
}

}  // namespace
}  // namespace corvane::platform
