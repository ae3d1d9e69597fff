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
  bool stopped = false;  // the caller stopped it before it answered
};

// Runs the program with these arguments (no shell), standard input from /dev/null and its
// standard error dropped (the toolkits behind these programs chatter there), and collects its
// output until it ends. A stop request ends it and answers as stopped.
std::expected<ProgramAnswer, std::string> RunDesktopProgram(const std::string& program,
                                                            const std::vector<std::string>& args,
                                                            const std::stop_token& stop);

// The X11 window id of "x11:<hex>" in decimal, as zenity's and kdialog's --attach read it.
std::optional<std::string> X11WindowId(const std::string& parent);

}  // namespace corvane::platform
