#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/model/connect_target.h"
#include "core/util/error.h"

namespace corvane::app {

// What the program was started for.
struct CommandLine {
  enum class Action { Run, ShowVersion, ShowHelp };
  Action action = Action::Run;
  // The link or target to open, as given (a running instance reads it again), and as read.
  std::string targetText;
  std::optional<model::ConnectTarget> target;
};

// Reads the arguments after the program's name. The error, in the user's language, names the
// argument that does not read and why.
util::Result<CommandLine> ReadCommandLine(const std::vector<std::string>& args);

// What `--help` and `--version` print.
std::string HelpText();
std::string VersionText();

}  // namespace corvane::app
