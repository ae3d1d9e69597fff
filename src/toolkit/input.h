#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/frame.h"
#include "toolkit/geometry.h"

namespace corvane::toolkit {

// Physical keys, numbered as USB HID usages (which SDL's scancodes follow).
enum class Key : int {
  A = 4,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  Num1 = 30,
  Num2,
  Num3,
  Num4,
  Num5,
  Num6,
  Num7,
  Num8,
  Num9,
  Num0,
  Enter = 40,
  Escape = 41,
  Backspace = 42,
  Tab = 43,
  Space = 44,
  Minus = 45,
  Equals = 46,
  F1 = 58,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  Insert = 73,
  Home = 74,
  PageUp = 75,
  Delete = 76,
  End = 77,
  PageDown = 78,
  Right = 79,
  Left = 80,
  Down = 81,
  Up = 82,
  KeypadMinus = 86,
  KeypadPlus = 87,
  KeypadEnter = 88,
  Keypad0 = 98,
};

// Modifier keys, combined with |.
inline constexpr unsigned ModNone = 0;
inline constexpr unsigned ModCtrl = 1 << 0;
inline constexpr unsigned ModShift = 1 << 1;
inline constexpr unsigned ModAlt = 1 << 2;
inline constexpr unsigned ModSuper = 1 << 3;
// The platform's main shortcut modifier: Ctrl here.
inline constexpr unsigned ModPrimary = ModCtrl;

// A key that went down, with the modifiers held at that moment, or text that was typed. A frame
// sees its strokes in the order they came, however many arrived while it was being built.
struct KeyStroke {
  Key key{};  // none for typed text
  unsigned mods = ModNone;
  bool repeat = false;  // the system's auto-repeat of a held key
  std::string text;     // UTF-8, for typed text
  bool taken = false;   // a handler acted on it; later handlers pass it by

  static KeyStroke Pressed(Key key, unsigned mods, bool repeat = false) {
    KeyStroke s;
    s.key = key;
    s.mods = mods;
    s.repeat = repeat;
    return s;
  }
  static KeyStroke Typed(std::string text) {
    KeyStroke s;
    s.text = std::move(text);
    return s;
  }
};

// True when the key went down in this frame with exactly these modifiers held, not repeating,
// and no handler took it before; the stroke is then the shortcut's.
bool Shortcut(Frame& f, unsigned mods, Key key);

// Files and folders dropped on the window from the desktop, with where the pointer was.
struct DroppedFiles {
  std::vector<std::string> paths;
  Vec2 at;  // toolkit units, window coordinates
};

// The paths dropped in this frame when they landed inside `area`; they are then taken and no
// other area gets them.
std::vector<std::string> TakeDroppedFiles(Frame& f, Rect area);

// Puts text on the system clipboard.
void SetClipboard(Frame& f, std::string_view text);
// The X11 primary selection: what was last selected anywhere, pasted with the middle button.
void SetPrimarySelection(Frame& f, std::string_view text);
std::string PrimarySelection(Frame& f);
// Asks the desktop to draw the user's eye to the window (the urgency hint) until it is focused;
// nothing while it has the focus.
void RequestAttention(Frame& f);

}  // namespace corvane::toolkit
