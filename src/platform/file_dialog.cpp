/*
 * Asks the user for files through the first chooser that can be used: the portal, then zenity,
 * then kdialog. Both programs get the same options turned into their own switches, and one shared
 * function sorts how they ended into paths, cancelled or failed. Once a chooser has given an
 * answer, even an error, the next one is not tried.
 */
#include "platform/file_dialog.h"

#include <optional>

#include "platform/desktop_program.h"
#include "platform/portal_file_chooser.h"
#include "platform/process.h"

namespace corvane::platform {
namespace {

// zenity's and kdialog's status when the user cancels or closes the dialog.
constexpr int kCancelled = 1;

// Splits on newlines and drops empty pieces: "/a\n/b\n" gives two paths, and a last line without a
// newline still counts.
std::vector<std::string> lines(const std::string& out) {
  std::vector<std::string> paths;
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) {
      end = out.size();
    }
    if (end > at) {
      paths.push_back(out.substr(at, end - at));
    }
    at = end + 1;
  }
  return paths;
}

FileDialogResult answerOf(std::string_view name,
                          const std::expected<ProgramAnswer, std::string>& ran) {
  if (!ran) {
    return std::unexpected(FileDialogError{FileDialogFailure::Failed, ran.error()});
  }
  // This comes before the general status test because a cancel also exits nonzero; the empty list
  // is how the caller sees it.
  if (ran->stopped || ran->status == kCancelled) {
    return std::vector<std::string>{};
  }
  if (ran->status != 0) {
    return std::unexpected(
        FileDialogError{FileDialogFailure::Failed,
                        std::string(name) + " exited with status " + std::to_string(ran->status)});
  }
  return lines(ran->out);
}

// Adds the slash only when it is missing, so a file name can be appended directly: "/tmp" becomes
// "/tmp/".
std::string asFolder(std::string folder) {
  if (!folder.ends_with('/')) {
    folder += '/';
  }
  return folder;
}

FileDialogResult runZenity(const std::string& program, const OpenFileOptions& options,
                           const std::stop_token& stop) {
  std::vector<std::string> args{"--file-selection"};
  if (!options.title.empty()) {
    args.push_back("--title=" + options.title);
  }
  if (!options.saveName.empty()) {
    args.push_back("--save");
    args.push_back("--confirm-overwrite");
    args.push_back("--filename=" + asFolder(options.startFolder) + options.saveName);
  } else if (!options.startFolder.empty()) {
    args.push_back("--filename=" + asFolder(options.startFolder));  // a folder: start inside it
  }
  if (options.directories) {
    args.push_back("--directory");
  }
  if (options.multiple) {
    args.push_back("--multiple");
    // zenity joins several paths with "|" by default; a newline is what lines() splits on.
    args.push_back("--separator=\n");
  }
  if (auto window = X11WindowId(options.parentWindow)) {
    args.push_back("--attach=" + *window);
  }
  return answerOf("zenity", RunDesktopProgram(program, args, stop));
}

FileDialogResult runKdialog(const std::string& program, const OpenFileOptions& options,
                            const std::stop_token& stop) {
  // kdialog takes the start path as a positional argument, so the working directory fills the
  // place when no folder is given.
  const std::string folder = options.startFolder.empty() ? "." : options.startFolder;
  // A save name takes precedence over `directories`, and the mode switch must be directly followed
  // by its path.
  std::vector<std::string> args{
      !options.saveName.empty() ? "--getsavefilename"
      : options.directories     ? "--getexistingdirectory"
                                : "--getopenfilename",
      options.saveName.empty() ? folder : asFolder(folder) + options.saveName};
  if (!options.title.empty()) {
    args.push_back("--title");
    args.push_back(options.title);
  }
  if (options.multiple) {
    args.push_back("--multiple");
    // Puts each path on a line of its own, as lines() expects, instead of all on one line.
    args.push_back("--separate-output");
  }
  if (auto window = X11WindowId(options.parentWindow)) {
    args.push_back("--attach");
    args.push_back(*window);
  }
  return answerOf("kdialog", RunDesktopProgram(program, args, stop));
}

}  // namespace

FileDialogResult ChooseFilesToOpen(const OpenFileOptions& options, std::stop_token stop) {
  if (auto answer = chooseThroughPortal(options, stop)) {
    return *answer;
  }
  if (auto zenity = FindOnPath("zenity")) {
    return runZenity(*zenity, options, stop);
  }
  if (auto kdialog = FindOnPath("kdialog")) {
    return runKdialog(*kdialog, options, stop);
  }
  return std::unexpected(FileDialogError{
      FileDialogFailure::Unavailable,
      "no file chooser: the session bus offers no desktop portal, and neither zenity nor kdialog "
      "is installed"});
}

}  // namespace corvane::platform
