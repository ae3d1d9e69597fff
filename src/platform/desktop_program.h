#pragma once

#include <expected>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

// Helper programs of the desktop (file choosers, question boxes) run as children.
namespace corvane::platform {

struct ProgramAnswer {
  int status = 0;        // the exit status, or 128 plus the signal that ended it
  std::string out;       // what it printed
  std::string err;       // the start of what it printed on standard error
  bool stopped = false;  // the caller stopped it before it answered
};

// Runs the program with these arguments (no shell), standard input from /dev/null, and collects
// its output and the start of its standard error until it ends. A stop request ends it and answers
// as stopped.
std::expected<ProgramAnswer, std::string> RunDesktopProgram(const std::string& program,
                                                            const std::vector<std::string>& args,
                                                            const std::stop_token& stop);

// The X11 window id of "x11:<hex>" in decimal, as zenity's and kdialog's --attach read it.
std::optional<std::string> X11WindowId(const std::string& parent);

}  // namespace corvane::platform
