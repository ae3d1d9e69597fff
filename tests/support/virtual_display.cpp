/*
 * Starts Xvfb and lets a test look at and drive the windows on it. The constructor learns the
 * display number through a pipe, and the other calls depend on that name. Capture, CloseWindow and
 * Focus open a short-lived Xlib connection and find the window by title, while keyboard and
 * pointer input goes through xdotool. Each xdotool run gets DISPLAY through env, so the test
 * process's own environment is not changed.
 */
#include "support/virtual_display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stb_image_write.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <ranges>
#include <vector>

#include "support/process.h"

extern char** environ;

namespace corvane::testing {
namespace {

constexpr int kStartTimeoutMs = 10000;

using DisplayPtr = std::unique_ptr<Display, decltype(&XCloseDisplay)>;

// A top-level window whose name is the title; SDL's windows sit directly under the root when
// no window manager runs.
::Window findWindow(Display* d, std::string_view title) {
  ::Window root = DefaultRootWindow(d);
  ::Window parent = 0;
  ::Window* children = nullptr;
  unsigned count = 0;
  ::Window found = 0;
  if (XQueryTree(d, root, &root, &parent, &children, &count) == 0) {
    return 0;
  }
  // The first window whose name matches exactly ends the search; names and the child list are
  // allocated by Xlib and must be freed.
  for (unsigned i = 0; i < count && found == 0; ++i) {
    char* name = nullptr;
    if (XFetchName(d, children[i], &name) != 0 && name != nullptr) {
      if (title == name) {
        found = children[i];
      }
      XFree(name);
    }
  }
  XFree(children);
  return found;
}

// Reads up to the newline Xvfb sends after the number. The time limit applies to each byte; a
// timeout or end of file returns what has arrived so far.
std::string readDisplayNumber(int fd) {
  std::string number;
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, kStartTimeoutMs) > 0) {
    char c = 0;
    if (read(fd, &c, 1) != 1 || c == '\n') {
      break;
    }
    number.push_back(c);
  }
  return number;
}

}  // namespace

VirtualDisplay::VirtualDisplay(int width, int height) {
  int fds[2];
  if (pipe(fds) != 0) {
    return;
  }
  // Xvfb inherits the write end under the same descriptor number, so that number can be passed as
  // an argument.
  std::string fd = std::to_string(fds[1]);
  std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  const char* argv[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen", "0",
                        screen.c_str(), "-nolisten",  "tcp",      nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) == 0) {
    server = pid;
  }
  posix_spawn_file_actions_destroy(&actions);
  // Once the parent's copy of the write end is closed, a server that exits early gives end of file
  // instead of a full timeout.
  close(fds[1]);
  if (server > 0) {
    std::string number = readDisplayNumber(fds[0]);
    if (!number.empty()) {
      // "99" becomes ":99"; without a number the name stays empty and Ready() is false.
      name = ":" + number;
    }
  }
  close(fds[0]);
}

VirtualDisplay::~VirtualDisplay() {
  // If nothing was spawned, server is -1, which kill() would take as every process it may signal.
  if (server > 0) {
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
  }
}

std::uint32_t Screenshot::At(int x, int y) const {
  // Three bytes per pixel, row after row: in an image 4 wide, x = 1 and y = 2 start at (2 * 4 + 1)
  // * 3 = 27. The point must lie inside the image.
  const std::uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
  // Bytes 12, 34, 56 (hex) give 0x123456.
  return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
}

bool Screenshot::SavePng(const std::filesystem::path& png) const {
  std::filesystem::create_directories(png.parent_path());
  return stbi_write_png(png.c_str(), width, height, 3, rgb.data(), width * 3) != 0;
}

std::optional<Screenshot> VirtualDisplay::Capture(std::string_view title) const {
  DisplayPtr d(XOpenDisplay(name.c_str()), XCloseDisplay);
  if (!d) {
    return std::nullopt;
  }
  ::Window w = findWindow(d.get(), title);
  XWindowAttributes attrs;
  if (w == 0 || XGetWindowAttributes(d.get(), w, &attrs) == 0) {
    return std::nullopt;
  }
  XImage* image = XGetImage(d.get(), w, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
  if (image == nullptr) {
    return std::nullopt;
  }
  Screenshot shot{attrs.width, attrs.height, {}};
  shot.rgb.resize(static_cast<size_t>(attrs.width) * attrs.height * 3);
  for (int y = 0; y < attrs.height; ++y) {
    for (int x = 0; x < attrs.width; ++x) {
      unsigned long pixel = XGetPixel(image, x, y);
      std::uint8_t* out = &shot.rgb[(static_cast<size_t>(y) * attrs.width + x) * 3];
      // The masks pick out the colours and the shifts move each down to one byte: with masks
      // ff0000, ff00 and ff, pixel 0x123456 is stored as 12, 34, 56.
      out[0] = static_cast<std::uint8_t>((pixel & image->red_mask) >> 16);
      out[1] = static_cast<std::uint8_t>((pixel & image->green_mask) >> 8);
      out[2] = static_cast<std::uint8_t>(pixel & image->blue_mask);
    }
  }
  XDestroyImage(image);
  return shot;
}

// True means that the window was found and act ran, not that the program reacted to it.
bool VirtualDisplay::withWindow(std::string_view title,
                                const std::function<void(Display*, ::Window)>& act) const {
  DisplayPtr d(XOpenDisplay(name.c_str()), XCloseDisplay);
  if (!d) {
    return false;
  }
  ::Window w = findWindow(d.get(), title);
  if (w == 0) {
    return false;
  }
  act(d.get(), w);
  // Sends what act queued and waits until the server has processed it.
  XSync(d.get(), False);
  return true;
}

bool VirtualDisplay::CloseWindow(std::string_view title) const {
  return withWindow(title, [](Display* d, ::Window w) {
    XEvent event{};
    // The window manager protocol's close request: the first data item names WM_DELETE_WINDOW, the
    // second is the time. It only asks; the program decides whether to close.
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &event);
  });
}

bool VirtualDisplay::Focus(std::string_view title) const {
  return withWindow(
      title, [](Display* d, ::Window w) { XSetInputFocus(d, w, RevertToParent, CurrentTime); });
}

bool VirtualDisplay::PressKeys(std::string_view keys) const {
  std::vector<std::string> argv = {"env", "DISPLAY=" + name, "xdotool", "key"};
  for (auto word : std::views::split(keys, ' ')) {
    // Doubled spaces yield empty parts, which are dropped: "ctrl+c  Return" gives two arguments,
    // pressed in that order.
    if (!word.empty()) {
      argv.emplace_back(std::string_view(word));
    }
  }
  return RunCommand(argv).status == 0;
}

bool VirtualDisplay::Click(std::string_view title, int x, int y, int count) const {
  ::Window target = 0;
  // Only the window's id is taken out. Ids are valid across connections, so xdotool can use it
  // after this one is closed.
  if (!withWindow(title, [&](Display*, ::Window w) { target = w; })) {
    return false;
  }
  // One xdotool run moves the pointer, relative to the window, and then clicks button 1, with 80
  // ms between repeats.
  return RunCommand({"env", "DISPLAY=" + name, "xdotool", "mousemove", "--window",
                     std::to_string(target), std::to_string(x), std::to_string(y), "click",
                     "--repeat", std::to_string(count), "--delay", "80", "1"})
             .status == 0;
}

bool VirtualDisplay::MoveTo(std::string_view title, int x, int y) const {
  ::Window target = 0;
  if (!withWindow(title, [&](Display*, ::Window w) { target = w; })) {
    return false;
  }
  return RunCommand({"env", "DISPLAY=" + name, "xdotool", "mousemove", "--window",
                     std::to_string(target), std::to_string(x), std::to_string(y)})
             .status == 0;
}

// A key pressed with down set stays down on the server until a second call releases it.
bool VirtualDisplay::HoldKey(std::string_view key, bool down) const {
  return RunCommand(
             {"env", "DISPLAY=" + name, "xdotool", down ? "keydown" : "keyup", std::string(key)})
             .status == 0;
}

bool VirtualDisplay::Type(std::string_view text) const {
  return RunCommand({"env", "DISPLAY=" + name, "xdotool", "type", std::string(text)}).status == 0;
}

}  // namespace corvane::testing
