#pragma once

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "platform/file_dialog.h"
#include "toolkit/frame_waker.h"
#include "toolkit/window.h"

namespace corvane::toolkit {

using platform::FileDialogError;
using platform::FileDialogFailure;
using platform::FileDialogResult;
using platform::OpenFileOptions;

// Shows an open-file dialog and blocks until it is answered; must end soon once `stop` is
// requested.
using FileChooser = std::function<FileDialogResult(const OpenFileOptions&, std::stop_token stop)>;

// Open-file dialogs that never block the UI thread: each runs its chooser on a thread this
// object owns, and its answer comes back to the UI thread through Deliver. Destroying it closes
// the dialogs still open and joins their threads.
class FileDialogs {
 public:
  explicit FileDialogs(FileChooser chooser = platform::ChooseFilesToOpen);
  ~FileDialogs();
  FileDialogs(const FileDialogs&) = delete;
  FileDialogs& operator=(const FileDialogs&) = delete;

  // UI thread, while no dialog is open: tests answer in the user's place.
  void SetChooser(FileChooser fn) { chooser = std::move(fn); }
  // The window that owns the dialogs and tells the user when no chooser is installed.
  void AttachWindow(Window* w) { window = w; }
  // Asked for a frame when an answer arrives; any thread may wake it.
  void SetWaker(std::shared_ptr<FrameWaker> w) { waker = std::move(w); }

  // UI thread. `done` gets the answer on the UI thread, from Deliver; the chosen paths are
  // empty when the user cancelled.
  void Open(OpenFileOptions options, std::function<void(const FileDialogResult&)> done);
  // UI thread, at the start of a frame: hands over the answers that arrived.
  void Deliver();
  // Dialogs opened and not yet delivered.
  size_t Pending() const { return dialogs.size(); }

 private:
  struct Dialog {
    unsigned id = 0;
    std::function<void(const FileDialogResult&)> done;
    std::jthread thread;
  };
  struct Arrived {
    unsigned id = 0;
    FileDialogResult result;
  };

  void tellUnavailable(const FileDialogError& error);

  FileChooser chooser;
  Window* window = nullptr;
  std::shared_ptr<FrameWaker> waker = std::make_shared<FrameWaker>();
  unsigned nextID = 0;
  std::mutex mu;
  std::vector<Arrived> arrived;  // under mu
  std::list<Dialog> dialogs;     // UI thread
};

}  // namespace corvane::toolkit
