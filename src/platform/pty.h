#pragma once

#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wakeup.h"

namespace corvane::platform {

struct PtyCommand {
  std::vector<std::string> argv;  // argv[0] is looked up on PATH
  std::string workingDir;         // empty: the caller's
  std::vector<std::string> env;   // "NAME=value" added to the caller's environment
  int cols = 80;
  int rows = 24;
};

// A program running on a pseudo-terminal of its own, as the leader of a new session.
class Pty {
 public:
  // Fails with the reason when the pty cannot be opened, the directory entered or the program
  // run ("exec bash: No such file or directory").
  static std::expected<std::unique_ptr<Pty>, std::string> Start(const PtyCommand& command);
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  // Blocks until output arrives; 0 once the program's side has closed or Close was called.
  std::expected<size_t, std::string> Read(char* buffer, size_t capacity);
  std::expected<void, std::string> Write(std::string_view bytes);
  void Resize(int cols, int rows);
  // Hangs up: the program's session gets SIGHUP and a blocked Read returns 0. Any thread.
  void Close();
  // Waits for the program to end: its exit status, or 128 plus the signal that ended it.
  int Wait();
  // The program started on the pty.
  pid_t Pid() const { return pid; }
  // The process group in the pty's foreground: the program's own while a shell waits for a
  // command, a job's while it runs; the program's when the pty cannot tell.
  pid_t ForegroundGroup() const;

 private:
  Pty(int master, pid_t pid) : master(master), pid(pid) {}

  int master;
  pid_t pid;
  Wakeup hangup;
  int exitCode = -1;
  bool reaped = false;
};

// Whether this system can open a pseudo-terminal at all.
bool PtyAvailable();

}  // namespace corvane::platform
