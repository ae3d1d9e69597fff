#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "support/program_run.h"
#include "support/raw_db.h"
#include "support/temp_home.h"
#include "support/virtual_display.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::ReadBytes;
using testing::TempHome;

struct ProgramResult {
  int status;
  std::string stderrText;
};

// Runs the real program with the test's HOME on a display of its own, closes its window once
// it has drawn (when it gets that far) and collects its exit status and standard error.
ProgramResult runProgram() {
  testing::VirtualDisplay display;
  EXPECT_TRUE(display.Ready());
  testing::ProgramRun run(CORVANE_EXE, {"DISPLAY=" + display.Name(), "CORVANE_TRACE_FRAMES=1"});
  if (run.WaitForStderr("frame 1 presented", 30s)) {
    EXPECT_TRUE(display.CloseWindow("Corvane"));
  }
  int status = run.WaitForExit(30s);
  return {status, run.Stderr()};
}

TEST(Program, StartsTwiceWithoutAddingRecords) {
  TempHome home;
  for (int start = 0; start < 2; ++start) {
    ProgramResult run = runProgram();
    EXPECT_EQ(run.status, 0) << run.stderrText;
  }
  testing::RawDb db(home.DataDir() / "corvane.db");
  EXPECT_EQ(db.Rows("SELECT name, sort_order FROM groups"), std::vector<std::string>{"默认|1"});
  EXPECT_EQ(db.Rows("SELECT name, auth_type FROM hosts"),
            std::vector<std::string>{"本机终端|local"});
}

TEST(Program, DamagedDatabaseStopsStartAndIsLeftByteForByte) {
  TempHome home;
  std::filesystem::create_directory(home.DataDir());
  const std::string junk = "not a database\n" + std::string(10000, '\x01');
  testing::WriteBytes(home.DataDir() / "corvane.db", junk);

  ProgramResult run = runProgram();
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.stderrText.find("failed to initialize Corvane: failed to open storage: failed to "
                                "set pragma: file is not a database"),
            std::string::npos)
      << run.stderrText;
  EXPECT_EQ(ReadBytes(home.DataDir() / "corvane.db"), junk);
}

TEST(Program, AMasterKeyThatCannotBeReadStopsStartAndIsKept) {
  TempHome home;
  std::filesystem::create_directories(home.DataDir() / "master.key");
  testing::WriteBytes(home.DataDir() / "master.key" / "kept", "x");

  ProgramResult run = runProgram();
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.stderrText.find("failed to initialize Corvane: failed to init cipher service: "
                                "failed to read key file: read "),
            std::string::npos)
      << run.stderrText;
  EXPECT_EQ(ReadBytes(home.DataDir() / "master.key" / "kept"), "x");
  EXPECT_FALSE(std::filesystem::exists(home.DataDir() / "corvane.db"));
}

TEST(Program, UncreatableDataDirectoryStopsStart) {
  TempHome home;
  ::setenv("HOME", "/proc/self/nonexistent-home", 1);  // not creatable, even for root
  ProgramResult run = runProgram();
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.stderrText.find("failed to initialize Corvane: failed to create data dir: mkdir "),
            std::string::npos)
      << run.stderrText;
}

// Runs the program with arguments that need no window; its exit status and standard output.
std::pair<int, std::string> runWithoutWindow(const std::string& args) {
  const std::string command = std::string(CORVANE_EXE) + " " + args + " 2>/dev/null";
  FILE* out = ::popen(command.c_str(), "r");
  std::string text;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, out)) > 0;) {
    text.append(buffer, got);
  }
  const int status = ::pclose(out);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

TEST(Program, AnswersVersionAndHelpAndRefusesALinkWithAPasswordWithoutAWindow) {
  TempHome home;
  ::unsetenv("DISPLAY");  // a window would fail to open
  const auto [versionStatus, version] = runWithoutWindow("--version");
  EXPECT_EQ(versionStatus, 0);
  EXPECT_TRUE(version.starts_with("Corvane ")) << version;
  const auto [helpStatus, help] = runWithoutWindow("--help");
  EXPECT_EQ(helpStatus, 0);
  EXPECT_NE(help.find("--version"), std::string::npos) << help;
  EXPECT_EQ(runWithoutWindow("ssh://root:secret@127.0.0.1").first, 2);
  EXPECT_FALSE(std::filesystem::exists(home.DataDir() / "corvane.db"));
}

TEST(Program, ALaterStartHandsItsLinkToTheRunningWindowAndEnds) {
  TempHome home;
  testing::VirtualDisplay display;
  ASSERT_TRUE(display.Ready());
  const std::string onDisplay = "DISPLAY=" + display.Name();
  testing::ProgramRun running(CORVANE_EXE, {onDisplay, "CORVANE_TRACE_FRAMES=1"});
  ASSERT_TRUE(running.WaitForStderr("frame 1 presented", 30s)) << running.Stderr();

  testing::ProgramRun later(CORVANE_EXE, {onDisplay}, {"ssh://root@127.0.0.1:1"});
  EXPECT_EQ(later.WaitForExit(30s), 0) << later.Stderr();
  EXPECT_EQ(later.Stderr(), "") << "the later start opened nothing of its own";

  EXPECT_TRUE(display.CloseWindow("Corvane"));
  EXPECT_EQ(running.WaitForExit(30s), 0) << running.Stderr();
}

}  // namespace
}  // namespace corvane
