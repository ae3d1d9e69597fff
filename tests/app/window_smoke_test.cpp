#include <gtest/gtest.h>

#include <thread>

#include "support/program_run.h"
#include "support/temp_home.h"
#include "support/virtual_display.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kSidebar = 0xFBFBFD;
constexpr std::uint32_t kWorkspace = 0xFFFFFF;

// The first frame reaches the X server a moment after it is presented; wait for the sidebar.
std::optional<testing::Screenshot> captureDrawn(const testing::VirtualDisplay& display) {
  std::optional<testing::Screenshot> shot;
  for (int attempt = 0; attempt < 100; ++attempt) {
    shot = display.Capture("Corvane");
    if (shot && shot->At(20, shot->height / 2) == kSidebar) {
      break;
    }
    std::this_thread::sleep_for(50ms);
  }
  return shot;
}

TEST(Window, OpensOnADisplayDrawsTheFrameAndClosesCleanly) {
  testing::TempHome home;
  testing::VirtualDisplay display;
  ASSERT_TRUE(display.Ready());
  testing::ProgramRun run(CORVANE_EXE, {"DISPLAY=" + display.Name(), "CORVANE_TRACE_FRAMES=1"});
  ASSERT_TRUE(run.WaitForStderr("frame 1 presented", 30s)) << run.Stderr();

  auto shot = captureDrawn(display);
  ASSERT_TRUE(shot.has_value());
  EXPECT_TRUE(shot->SavePng(std::filesystem::path(CORVANE_ARTIFACTS_DIR) / "window_smoke.png"));
  EXPECT_EQ(shot->width, 1120);
  EXPECT_EQ(shot->height, 720);
  EXPECT_EQ(shot->At(20, 360), kSidebar);
  EXPECT_EQ(shot->At(700, 360), kWorkspace);
  EXPECT_EQ(shot->At(700, 710), kSidebar) << "status bar";

  ASSERT_TRUE(display.CloseWindow("Corvane"));
  EXPECT_EQ(run.WaitForExit(30s), 0) << run.Stderr();
  EXPECT_EQ(run.Stderr().find("warning"), std::string::npos) << run.Stderr();
  // A closed SQLite database in WAL mode has folded its log back and removed it.
  EXPECT_TRUE(std::filesystem::exists(home.DataDir() / "corvane.db"));
  EXPECT_FALSE(std::filesystem::exists(home.DataDir() / "corvane.db-wal"));
}

}  // namespace
}  // namespace corvane
