#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/raw_db.h"
#include "support/temp_home.h"

extern char** environ;

namespace corvane {
namespace {

using testing::ReadBytes;
using testing::TempHome;

struct ProgramRun {
  int status;
  std::string stderrText;
};

// Runs the real program with the test's HOME and collects its exit status and standard error.
ProgramRun runProgram(const TempHome& home) {
  auto errFile = home.Path() / "stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  char* argv[] = {const_cast<char*>(CORVANE_EXE), nullptr};
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, CORVANE_EXE, &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(errFile)};
}

TEST(Program, StartsTwiceWithoutAddingRecords) {
  TempHome home;
  for (int start = 0; start < 2; ++start) {
    ProgramRun run = runProgram(home);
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

  ProgramRun run = runProgram(home);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.stderrText.find("failed to initialize Corvane: failed to open storage: failed to "
                                "set pragma: file is not a database"),
            std::string::npos)
      << run.stderrText;
  EXPECT_EQ(ReadBytes(home.DataDir() / "corvane.db"), junk);
}

TEST(Program, UncreatableDataDirectoryStopsStart) {
  TempHome home;
  ::setenv("HOME", "/proc/self/nonexistent-home", 1);  // not creatable, even for root
  ProgramRun run = runProgram(home);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.stderrText.find("failed to initialize Corvane: failed to create data dir: mkdir "),
            std::string::npos)
      << run.stderrText;
}

}  // namespace
}  // namespace corvane
