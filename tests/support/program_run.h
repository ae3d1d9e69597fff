#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::testing {

// The real program in a child process, its standard error captured. Killed at the end if it
// is still running.
class ProgramRun {
 public:
  // `env` adds or replaces variables ("NAME=value") of the test's own environment; `args`
  // follow the program's name.
  ProgramRun(const std::filesystem::path& exe, const std::vector<std::string>& env,
             const std::vector<std::string>& args = {});
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  pid_t Pid() const { return pid; }
  // Waits until the text appears on standard error; false when the time runs out or the
  // program ends first.
  bool WaitForStderr(std::string_view text, std::chrono::milliseconds timeout);
  // Waits for the exit status; -1 when the program was killed by a signal or by the timeout.
  int WaitForExit(std::chrono::milliseconds timeout);
  const std::string& Stderr();

 private:
  bool readSome(int timeoutMs);

  pid_t pid = -1;
  int errFd = -1;
  bool errClosed = false;
  std::string errText;
  bool exited = false;
  int status = -1;
};

}  // namespace corvane::testing
