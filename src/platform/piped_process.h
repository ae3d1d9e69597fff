#pragma once

#include <sys/types.h>

#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wakeup.h"

namespace corvane::platform {

struct PipedCommand {
  std::vector<std::string> argv{};  // argv[0] is the program's path
  std::string workingDir{};         // empty: the caller's
  std::vector<std::string> env{};   // "NAME=value" added to the caller's environment
};

// A program without a terminal whose standard input is one pipe and whose standard output and
// error are another. It runs in a session of its own, so its whole process group can be
// interrupted and ended, and it inherits no descriptor of ours beyond the three.
class PipedProcess {
 public:
  // Fails with the system's reason when a pipe cannot be made or the program cannot be run.
  static std::expected<std::unique_ptr<PipedProcess>, std::string> Start(
      const PipedCommand& command);
  ~PipedProcess();
  PipedProcess(const PipedProcess&) = delete;
  PipedProcess& operator=(const PipedProcess&) = delete;

  // Blocks until output arrives: the byte count, or 0 once the program's side has closed or
  // StopReading was called.
  std::expected<size_t, std::string> Read(char* buffer, size_t capacity);
  // Makes a blocked Read, and every later one, return 0. Any thread.
  void StopReading();
  // Writes all of it to the program's input; fails once the program no longer reads.
  std::expected<void, std::string> Write(std::string_view bytes);
  // Sends SIGINT to the program's process group, as a terminal's Ctrl+C would.
  void Interrupt();
  // Kills the program's process group, which ends a blocked Write, stops reading and collects
  // the program; later calls do nothing. The pipes stay open until the object goes.
  void Terminate();
  pid_t Pid() const { return pid; }

 private:
  PipedProcess(pid_t pid, int input, int output) : pid(pid), input(input), output(output) {}

  const pid_t pid;
  const int input;
  const int output;
  std::mutex mu;
  bool ended = false;  // under mu
  Wakeup stop;
};

}  // namespace corvane::platform
