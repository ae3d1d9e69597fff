/*
 * Checks deleting a file from the sidebar's file panel, from the menu and the question to the
 * trash or a failure notice. The fixture opens a local terminal in a temp folder, and each test
 * sets the answer before it picks 删除. Results arrive later, so tests wait for text, boxes or the
 * session's notice.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "headless_view.h"
#include "support/trash_home.h"
#include "ui/panel_notice.h"

namespace corvane::ui {
namespace {

namespace fs = std::filesystem;

// The main view with a local terminal in a folder of the temp HOME and the sidebar's file tab
// showing its panel; message boxes are answered by the test.
class FileOperationsView : public HeadlessView {
 protected:
  void SetUp() override {
    HeadlessView::SetUp();
    fs::create_directories(work);
    testing::WriteBytes(work / "notes.txt", "keep me");
    // Reads the member when a box is shown, so a test changes the reply by assigning answer.
    driver.AnswerMessageBoxes([this](const toolkit::MessageBox&) { return answer; });
    view->openLocalTerminal();
    s = view->tabs.back().Session;
    // The first listing must be finished before NavigateTo asks for another folder.
    ASSERT_TRUE(settleUntil([&] { return s->isConnected() && !s->isRefreshInFlight(); }));
    view->sidebarTab = 1;
    s->NavigateTo(work.string());
    ASSERT_TRUE(shows("notes.txt"));
  }
  bool shows(std::string_view text) {
    return settleUntil([&] { return driver.FindText(text).has_value(); });
  }
  // The name must already be on screen, as its position is used unchecked.
  void deleteFromMenu(std::string_view name) {
    driver.RightClick(driver.FindText(name)->Center());
    ASSERT_TRUE(driver.ClickText("删除"));
  }
  size_t boxesShown() { return driver.MessageBoxesShown().size(); }

  fs::path trash = testing::TrashDataHome() / "Trash" / "files";
  fs::path work = home.Path() / "work";
  // Starts as 取消, so nothing is deleted unless a test says so.
  std::expected<int, std::string> answer = 1;
  std::shared_ptr<session::TerminalSession> s;
};

TEST_F(FileOperationsView, DeleteAsksOverTheWindowAndOnlyDeletesOnYes) {
  const size_t before = boxesShown();
  deleteFromMenu("notes.txt");
  ASSERT_TRUE(settleUntil([&] { return boxesShown() == before + 1; }));
  const toolkit::MessageBox& box = driver.MessageBoxesShown().back();
  EXPECT_EQ(box.message, "删除 notes.txt？");
  EXPECT_EQ(box.buttons, (std::vector<std::string>{"删除", "取消"}));
  driver.Settle();
  EXPECT_TRUE(fs::exists(work / "notes.txt")) << "取消 keeps it";

  answer = std::unexpected("the box could not be shown");
  deleteFromMenu("notes.txt");
  ASSERT_TRUE(settleUntil([&] { return boxesShown() == before + 2; }));
  driver.Settle();
  EXPECT_TRUE(fs::exists(work / "notes.txt")) << "an unasked question deletes nothing";

  answer = 0;
  deleteFromMenu("notes.txt");
  ASSERT_TRUE(shows("目录为空"));
  EXPECT_EQ(testing::ReadBytes(trash / "notes.txt"), "keep me");
}

TEST_F(FileOperationsView, AFailedDeleteShowsWhyForAFewSeconds) {
  // The panel still shows the row, so the delete is asked for and then finds no file.
  fs::remove(work / "notes.txt");
  answer = 0;
  deleteFromMenu("notes.txt");
  std::string notice;
  ASSERT_TRUE(settleUntil([&] {
    std::lock_guard lock(s->mu);
    notice = s->FileNotice.text;
    return !notice.empty();
  }));
  EXPECT_TRUE(notice.starts_with("删除失败: ")) << notice;
  ASSERT_TRUE(shows(notice));
  driver.Wait(kPanelNoticeSeconds / 2);
  EXPECT_TRUE(driver.FindText(notice));
  // One and a half times the notice's duration has now passed.
  driver.Wait(kPanelNoticeSeconds);
  EXPECT_FALSE(driver.FindText(notice)) << "the notice goes by itself";
}

}  // namespace
}  // namespace corvane::ui
