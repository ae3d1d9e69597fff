#pragma once

#include <expected>
#include <stop_token>
#include <string>
#include <vector>

namespace corvane::platform {

struct OpenFileOptions {
  std::string title{};
  std::string startFolder{};  // empty: the chooser's own choice
  // The desktop's choosers here have no such switch and keep the user's own setting; kept for
  // systems whose dialog has one.
  bool showHidden = false;
  bool multiple = false;
  bool directories = false;   // folders are chosen instead of files
  std::string acceptLabel{};  // the open button's label; empty: the chooser's own
  // Not empty: the dialog saves instead, offering this name in startFolder and asking before
  // an existing file is replaced.
  std::string saveName{};
  std::string parentWindow{};  // the owner window as "x11:<hex id>"; empty: none
};

enum class FileDialogFailure {
  Unavailable,  // no chooser is installed or reachable
  Failed,       // a chooser was there but did not answer
};

struct FileDialogError {
  FileDialogFailure kind = FileDialogFailure::Failed;
  std::string message;
};

// The chosen files' full paths; none when the user cancelled.
using FileDialogResult = std::expected<std::vector<std::string>, FileDialogError>;

// Shows the desktop's open-file dialog (or its save dialog, see saveName) and blocks until it is
// answered, so never on the UI thread: through the XDG desktop portal when the session bus offers
// one, else `zenity` or `kdialog` as a child process. A stop request closes the dialog and answers
// as cancelled.
FileDialogResult ChooseFilesToOpen(const OpenFileOptions& options, std::stop_token stop);

}  // namespace corvane::platform
