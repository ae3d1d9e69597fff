#include "platform/piped_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "support/process.h"
#include "support/wait.h"

namespace corvane::platform {
namespace {

// Everything the program prints until its output ends.
std::string readAll(PipedProcess& process) {
  std::string out;
  char buffer[256];
  for (;;) {
    auto n = process.Read(buffer, sizeof buffer);
    if (!n || *n == 0) {
      return out;
    }
    out.append(buffer, *n);
  }
}

TEST(PipedProcess, TheProgramGetsOnlyItsThreeStreams) {
  // A descriptor of ours that is not marked close-on-exec.
  int leaky = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaky, 3);
  auto process = PipedProcess::Start(
      {{"/bin/sh", "-c", "echo \"$MARK\" \"$(pwd)\"; cd /proc/self/fd && echo *; echo oops >&2"},
       "/tmp",
       {"MARK=given"}});
  ::close(leaky);
  ASSERT_TRUE(process) << process.error();
  // The shell's own view of its descriptors: 0, 1 and 2, plus the one echo's glob opened.
  std::string out = readAll(**process);
  EXPECT_TRUE(out == "given /tmp\n0 1 2\noops\n" || out == "given /tmp\n0 1 2 3\noops\n") << out;
}

TEST(PipedProcess, InputReachesTheProgramAndTerminateEndsItOnce) {
  auto process = PipedProcess::Start({{"/bin/sh", "-c", "read line; echo got-$line; sleep 60"}});
  ASSERT_TRUE(process) << process.error();
  ASSERT_TRUE((*process)->Write("hello\n"));
  char buffer[64];
  auto n = (*process)->Read(buffer, sizeof buffer);
  ASSERT_TRUE(n);
  EXPECT_EQ(std::string(buffer, *n), "got-hello\n");

  const pid_t pid = (*process)->Pid();
  (*process)->Terminate();
  EXPECT_EQ(::kill(pid, 0), -1);  // collected: the id is no longer ours
  EXPECT_EQ(errno, ESRCH);
  (*process)->Terminate();
  EXPECT_EQ((*process)->Read(buffer, sizeof buffer).value_or(99), 0u);
}

TEST(PipedProcess, InterruptReachesTheWholeGroup) {
  auto process = PipedProcess::Start({{"/bin/sh", "-c", "sleep 60; echo not-interrupted"}});
  ASSERT_TRUE(process) << process.error();
  // An interrupt the shell takes before it started `sleep` would only end the shell after it.
  ASSERT_TRUE(testing::WaitFor([&] { return testing::RunsUnder("sleep", (*process)->Pid()); }));
  (*process)->Interrupt();
  EXPECT_EQ(readAll(**process), "");
}

TEST(PipedProcess, AMissingProgramOrFolderIsReported) {
  auto missing = PipedProcess::Start({{"/no/such/program"}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
  EXPECT_FALSE(PipedProcess::Start({{"/bin/sh"}, "/no/such/folder"}));
}

}  // namespace
}  // namespace corvane::platform
