/*
 * Runs a window's closing and passes its other requests on to the host that shows it. Between
 * FrameStarted and FrameEnded a close request is only noted, then repeated when the frame ends.
 */
#include "toolkit/window.h"

#include <utility>

namespace corvane::toolkit {

Window::Window(WindowOptions options, WindowHost& host) : options(std::move(options)), host(host) {}

void Window::RequestFrame() {
  host.Wake();
}

std::expected<void, std::string> Window::SetIcon(std::span<const std::uint8_t> png) {
  auto image = Image::DecodePng(png);
  if (!image) {
    return std::unexpected(image.error());
  }
  return host.SetIcon(*image);
}

std::expected<int, std::string> Window::ShowMessageBox(const MessageBox& box) {
  return host.ShowMessageBox(box);
}

void Window::RequestClose() {
  if (building) {
    closeAfterFrame = true;
    return;
  }
  if (open && closeRequest.Fire()) {
    Close();
  }
}

void Window::FrameEnded() {
  building = false;
  // Building is already false here; otherwise the repeated request would only be noted again.
  if (std::exchange(closeAfterFrame, false)) {
    RequestClose();
  }
}

void Window::Close() {
  if (!open) {
    return;
  }
  // Cleared first, so a listener that calls Close again returns at once.
  open = false;
  host.Destroy();
  closed.Fire();
}

void Window::NotifyFocus(bool focused) {
  (focused ? focus : blur).Fire();
  host.Wake();
}

}  // namespace corvane::toolkit
