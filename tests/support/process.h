#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace corvane::testing {

struct CommandResult {
  int status = -1;     // exit status, or -1 when the command did not exit normally
  std::string output;  // standard output and standard error together
};

// Runs a program (no shell involved) and waits for it.
CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& input = "");

bool RunningAsRoot();

// True while a program of this name runs as a descendant of the process.
bool RunsUnder(const std::string& name, pid_t ancestor);

}  // namespace corvane::testing
