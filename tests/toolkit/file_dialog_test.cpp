/*
 * Runs FileDialogs with chooser functions made up by the tests, so no real file chooser opens. An
 * answer takes the same path each time: Open starts the chooser on another thread, its result is
 * kept and the waker is called, and Deliver hands the result to the callback on the thread that
 * calls it. The tests wait for the wake count to rise before they call Deliver. They also cover
 * destruction while a chooser is still open, and which failures show a message box.
 */
#include "toolkit/file_dialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <optional>

#include "support/wait.h"
#include "toolkit/frame_driver.h"

namespace corvane::toolkit {
namespace {

// The bound function keeps a reference to the counter, so the counter has to outlive every use of
// the waker. The count is atomic because the wake can come from the chooser's thread.
std::shared_ptr<FrameWaker> countingWaker(std::atomic<int>& wakes) {
  auto waker = std::make_shared<FrameWaker>();
  waker->Bind([&wakes] { ++wakes; });
  return waker;
}

TEST(FileDialogs, TheChooserRunsOffTheCallingThreadAndItsAnswerComesBackInDeliver) {
  std::atomic<int> wakes{0};
  std::thread::id chooserThread;
  OpenFileOptions seen;
  FileDialogs dialogs([&](const OpenFileOptions& options, std::stop_token) -> FileDialogResult {
    chooserThread = std::this_thread::get_id();
    seen = options;
    return std::vector<std::string>{"/home/u/.ssh/id_ed25519"};
  });
  dialogs.SetWaker(countingWaker(wakes));
  std::optional<FileDialogResult> answer;
  std::thread::id answeredOn;
  dialogs.Open({.title = "选择文件", .startFolder = "/home/u/.ssh", .multiple = true},
               [&](const FileDialogResult& result) {
                 answer = result;
                 answeredOn = std::this_thread::get_id();
               });
  // Only the atomic counter is polled here. The plain variables the chooser writes, chooserThread
  // and seen, are read after the wake has been observed.
  ASSERT_TRUE(testing::WaitFor([&] { return wakes > 0; })) << "the answer asks for a frame";
  EXPECT_FALSE(answer.has_value()) << "nothing reaches the caller outside Deliver";
  dialogs.Deliver();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->value(), std::vector<std::string>{"/home/u/.ssh/id_ed25519"});
  EXPECT_EQ(answeredOn, std::this_thread::get_id());
  EXPECT_NE(chooserThread, std::this_thread::get_id());
  EXPECT_EQ(seen.title, "选择文件");
  EXPECT_EQ(seen.startFolder, "/home/u/.ssh");
  EXPECT_TRUE(seen.multiple);
  EXPECT_EQ(dialogs.Pending(), 0u);
}

TEST(FileDialogs, DestroyingThemStopsAnOpenChooserAndJoinsItsThread) {
  std::atomic<bool> stopped{false};
  std::atomic<bool> answered{false};
  {
    // The mutex and the condition variable are declared before the dialogs and so are destroyed
    // after them; the chooser still uses both while it is being stopped.
    std::mutex mu;
    std::condition_variable_any cv;
    FileDialogs dialogs([&](const OpenFileOptions&, std::stop_token stop) -> FileDialogResult {
      std::unique_lock lock(mu);
      // The predicate is never true, so only a stop request can end this wait. Passing the token
      // is what lets that request wake the condition variable.
      cv.wait(lock, stop, [] { return false; });  // the user never answers
      stopped = true;
      return std::vector<std::string>{};
    });
    dialogs.Open({}, [&](const FileDialogResult&) { answered = true; });
    EXPECT_EQ(dialogs.Pending(), 1u);
  }
  // This holds only if the destructor both requested the stop and waited for the thread to finish.
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(answered) << "no answer is handed over once the owner is gone";
}

TEST(FileDialogs, OnlyAMissingChooserIsExplainedInTheWindowsMessageBox) {
  const FileDialogError cases[] = {
      {FileDialogFailure::Unavailable, "no file chooser"},
      {FileDialogFailure::Failed, "zenity exited with status 5"},
  };
  for (const FileDialogError& error : cases) {
    SCOPED_TRACE(error.message);
    FrameDriver driver;
    driver.AnswerMessageBoxes([](const MessageBox&) { return 0; });
    std::atomic<int> wakes{0};
    FileDialogs dialogs([&](const OpenFileOptions&, std::stop_token) -> FileDialogResult {
      return std::unexpected(error);
    });
    dialogs.AttachWindow(&driver.Window());
    dialogs.SetWaker(countingWaker(wakes));
    std::optional<FileDialogResult> answer;
    dialogs.Open({}, [&](const FileDialogResult& result) { answer = result; });
    ASSERT_TRUE(testing::WaitFor([&] { return wakes > 0; }));
    dialogs.Deliver();
    ASSERT_TRUE(answer.has_value());
    // There are two layers: the optional tells that the callback ran, the result inside it holds
    // either paths or the error.
    EXPECT_FALSE(answer->has_value());
    const auto& shown = driver.MessageBoxesShown();
    if (error.kind == FileDialogFailure::Unavailable) {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_NE(shown[0].message.find("zenity"), std::string::npos) << "what to install";
      EXPECT_EQ(shown[0].detail, error.message);
    } else {
      EXPECT_TRUE(shown.empty());
    }
  }
}

}  // namespace
}  // namespace corvane::toolkit
