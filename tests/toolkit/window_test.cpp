/*
 * Checks a window's close handling, focus listeners and frame requests through a headless
 * FrameDriver. Callbacks count into local variables, so both a missing call and a repeated one
 * show up.
 */
#include <gtest/gtest.h>

#include <thread>
#include <utility>

#include "toolkit/frame_driver.h"

namespace corvane::toolkit {
namespace {

TEST(Window, ACloseRequestCanBeRefusedAndClosedListenersRunOnce) {
  FrameDriver driver;
  Window& w = driver.Window();
  bool allow = false;
  int closed = 0;
  w.OnCloseRequest([&] { return allow; });
  w.OnClosed([&] { ++closed; });
  w.RequestClose();
  EXPECT_TRUE(w.IsOpen());
  EXPECT_EQ(closed, 0);
  allow = true;
  w.RequestClose();
  // The second request and the direct Close meet a window that is already closed; the count must
  // stay at one.
  w.RequestClose();
  w.Close();
  EXPECT_FALSE(w.IsOpen());
  EXPECT_EQ(closed, 1);
}

TEST(Window, ACloseAskedForByAFrameWaitsForTheFrameToEnd) {
  FrameDriver driver;
  Window& w = driver.Window();
  bool closeNow = false;
  bool openWhileBuilding = false;
  int closed = 0;
  w.OnClosed([&] { ++closed; });
  driver.SetContent([&](Frame&) {
    // The exchange clears the flag as it reads it, so a single frame asks for the close.
    if (std::exchange(closeNow, false)) {
      w.RequestClose();
      openWhileBuilding = w.IsOpen() && closed == 0;
    }
  });
  driver.Step();
  closeNow = true;
  driver.Step();
  EXPECT_TRUE(openWhileBuilding) << "the rest of the frame still has its window";
  EXPECT_FALSE(w.IsOpen());
  EXPECT_EQ(closed, 1);
}

TEST(Window, RemovedFocusListenersStopHearing) {
  FrameDriver driver;
  int focus = 0;
  int blur = 0;
  RemoveListener offFocus = driver.Window().OnFocus([&] { ++focus; });
  RemoveListener offBlur = driver.Window().OnBlur([&] { ++blur; });
  driver.Focus(false);
  driver.Focus(true);
  offFocus();
  // Calling a remover twice must do no harm.
  offFocus();
  driver.Focus(true);
  EXPECT_EQ(focus, 1);
  EXPECT_EQ(blur, 1);
}

TEST(Window, FrameRequestsFromOtherThreadsReachTheWindow) {
  FrameDriver driver;
  driver.Step();
  EXPECT_FALSE(driver.FrameRequested());
  // The join makes sure the request was made before the test looks for it.
  std::jthread([&] { driver.Window().RequestFrame(); }).join();
  EXPECT_TRUE(driver.FrameRequested());
  driver.Step();
  EXPECT_FALSE(driver.FrameRequested());
}

}  // namespace
}  // namespace corvane::toolkit
