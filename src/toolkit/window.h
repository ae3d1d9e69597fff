#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>

#include "toolkit/frame.h"
#include "toolkit/image.h"
#include "toolkit/listeners.h"
#include "toolkit/message_box.h"

namespace corvane::toolkit {

struct WindowOptions {
  std::string title{};
  float width = 800;  // toolkit units
  float height = 600;
  std::function<void(Frame&)> content{};  // called once per frame on the UI thread
};

// The index of the button chosen, or why the box could not be shown.
using MessageBoxAnswer = std::function<void(std::expected<int, std::string>)>;

// What a window needs from the system that shows it: the real one or the headless driver.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual void Wake() = 0;  // any thread
  virtual std::expected<void, std::string> SetIcon(const Image& icon) = 0;
  virtual std::expected<int, std::string> ShowMessageBox(const MessageBox& box) = 0;
  // Asks without waiting where the system can; `done` runs on the UI thread with the answer.
  virtual void AskMessageBox(const MessageBox& box, MessageBoxAnswer done) {
    done(ShowMessageBox(box));
  }
  virtual void Destroy() = 0;
  // Brings the window to the front, out of being minimised; nothing where there is no front.
  virtual void Raise() {}
  // The window as other programs' dialogs name their owner ("x11:<hex id>"); empty when it
  // has no such name.
  virtual std::string ParentHandle() const { return {}; }
};

// The main window. Listeners run on the UI thread; a close request is refused when any of its
// listeners answers false.
class Window {
 public:
  Window(WindowOptions options, WindowHost& host);
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& Title() const { return options.title; }
  const WindowOptions& Options() const { return options; }

  // Asks for a frame; safe from any thread, and many requests before the frame make one frame.
  void RequestFrame();
  // The window's icon from PNG bytes; the error is the decoder's.
  std::expected<void, std::string> SetIcon(std::span<const std::uint8_t> png);
  std::expected<void, std::string> SetIcon(const Image& icon) { return host.SetIcon(icon); }
  // Shows the box over the window and waits for the answer: the index of the chosen button.
  std::expected<int, std::string> ShowMessageBox(const MessageBox& box);
  // Shows the box over the window and goes on: the window keeps drawing while it is open and
  // takes no input, and `done` runs on the UI thread with the answer. One box at a time: a second
  // one while the first is open is answered at once as not shown.
  void AskMessageBox(const MessageBox& box, MessageBoxAnswer done) {
    host.AskMessageBox(box, std::move(done));
  }
  // Brings the window to the front, as when a later start of the program asks for it.
  void Raise() { host.Raise(); }
  // What a dialog of another program names as its owner to stay above this window.
  std::string ParentHandle() const { return host.ParentHandle(); }

  RemoveListener OnCloseRequest(std::function<bool()> fn) {
    return closeRequest.Add(std::move(fn));
  }
  RemoveListener OnClosed(std::function<void()> fn) { return closed.Add(wrap(std::move(fn))); }
  RemoveListener OnFocus(std::function<void()> fn) { return focus.Add(wrap(std::move(fn))); }
  RemoveListener OnBlur(std::function<void()> fn) { return blur.Add(wrap(std::move(fn))); }

  // The user asks to close: the close-request listeners decide. Asked while a frame is built, it
  // waits for the frame's end: the rest of the frame still draws with what a close takes down.
  void RequestClose();
  // Closes without asking; the closed listeners run once.
  void Close();
  bool IsOpen() const { return open; }

  // Called by the host as the system reports focus changes.
  void NotifyFocus(bool focused);
  // Called by the host around building and showing each frame.
  void FrameStarted() { building = true; }
  void FrameEnded();

 private:
  static std::function<bool()> wrap(std::function<void()> fn) {
    return [fn = std::move(fn)] {
      fn();
      return true;
    };
  }

  WindowOptions options;
  WindowHost& host;
  bool open = true;
  bool building = false;
  bool closeAfterFrame = false;
  Listeners<> closeRequest;
  Listeners<> closed;
  Listeners<> focus;
  Listeners<> blur;
};

}  // namespace corvane::toolkit
