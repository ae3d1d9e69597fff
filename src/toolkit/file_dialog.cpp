/*
 * Runs each file dialog on its own thread and brings the answer back to the UI thread. Open starts
 * the thread, which puts its result into `arrived` under the mutex and wakes the frame; Deliver
 * matches results to dialogs by id and calls their callbacks. `dialogs` itself is touched by the
 * UI thread alone and needs no lock.
 */
#include "toolkit/file_dialog.h"

#include <algorithm>

namespace corvane::toolkit {

FileDialogs::FileDialogs(FileChooser chooser) : chooser(std::move(chooser)) {}

FileDialogs::~FileDialogs() {
  for (Dialog& dialog : dialogs) {
    // Every thread is asked to stop before the first join, so the dialogs close side by side
    // instead of one after another.
    dialog.thread.request_stop();
  }
  for (Dialog& dialog : dialogs) {
    dialog.thread.join();
  }
}

void FileDialogs::Open(OpenFileOptions options, std::function<void(const FileDialogResult&)> done) {
  if (window != nullptr && options.parentWindow.empty()) {
    options.parentWindow = window->ParentHandle();
  }
  const unsigned id = ++nextID;
  Dialog& dialog = dialogs.emplace_back();
  dialog.id = id;
  dialog.done = std::move(done);
  dialog.thread = std::jthread([this, id, choose = chooser, options = std::move(options),
                                wake = waker](std::stop_token stop) {
    FileDialogResult result = choose(options, stop);
    {
      std::lock_guard lock(mu);
      arrived.push_back({id, std::move(result)});
    }
    wake->Wake();
  });
}

void FileDialogs::Deliver() {
  std::vector<Arrived> answers;
  {
    std::lock_guard lock(mu);
    answers.swap(arrived);
  }
  for (Arrived& answer : answers) {
    auto dialog = std::ranges::find(dialogs, answer.id, &Dialog::id);
    dialog->thread.join();  // it has handed over its answer and only returns now
    // The callback is moved out and the entry erased first, so `done` may open another dialog and
    // Pending no longer counts this one.
    auto done = std::move(dialog->done);
    dialogs.erase(dialog);
    if (!answer.result && answer.result.error().kind == FileDialogFailure::Unavailable) {
      tellUnavailable(answer.result.error());
    }
    if (done) {
      done(answer.result);
    }
  }
}

void FileDialogs::tellUnavailable(const FileDialogError& error) {
  if (window == nullptr) {
    return;
  }
  MessageBox box;
  box.kind = MessageKind::Warning;
  box.title = "无法选择文件";
  box.message =
      "没有找到系统的文件选择对话框。请安装 xdg-desktop-portal-gtk（或 "
      "xdg-desktop-portal-kde）、zenity 或 kdialog 中的任意一个后重试。";
  box.detail = error.message;
  box.buttons = {"确定"};
  (void)window->ShowMessageBox(box);
}

}  // namespace corvane::toolkit
