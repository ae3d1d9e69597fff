#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct _XDisplay;  // Xlib's Display, without Xlib in every test

namespace corvane::testing {

// What a window showed: RGB pixels, row by row.
struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;

  std::uint32_t At(int x, int y) const;  // 0xRRGGBB
  bool SavePng(const std::filesystem::path& png) const;
};

// An X server of the test's own: Xvfb on a display number it picks itself, stopped at the end.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(int width = 1280, int height = 800);
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  bool Ready() const { return !name.empty(); }
  const std::string& Name() const { return name; }  // ":N"

  // What the top-level window with this title shows; nothing when there is no such window.
  std::optional<Screenshot> Capture(std::string_view title) const;
  // Asks the window with this title to close, as its close button would.
  bool CloseWindow(std::string_view title) const;
  // Gives the window with this title the keyboard.
  bool Focus(std::string_view title) const;
  // Presses and releases keys as a person would, through xdotool: "ctrl+c", "Return", or several
  // in turn apart by spaces.
  bool PressKeys(std::string_view keys) const;
  // Clicks the left button `count` times in a row at a point of the window, through xdotool.
  bool Click(std::string_view title, int x, int y, int count) const;
  // Moves the pointer to a point of the window, through xdotool, without clicking.
  bool MoveTo(std::string_view title, int x, int y) const;
  // Presses a key down or lets it go, through xdotool: "ctrl".
  bool HoldKey(std::string_view key, bool down) const;
  // Types text through xdotool, as from the keyboard.
  bool Type(std::string_view text) const;

 private:
  // Opens the display and acts on the top-level window with this title; false without one.
  bool withWindow(std::string_view title,
                  const std::function<void(::_XDisplay*, unsigned long)>& act) const;

  pid_t server = -1;
  std::string name;
};

}  // namespace corvane::testing
