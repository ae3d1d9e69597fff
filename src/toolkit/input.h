#pragma once

#include <string_view>

#include "toolkit/frame.h"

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
  KeypadEnter = 88,
};

// Modifier keys, combined with |.
inline constexpr unsigned ModNone = 0;
inline constexpr unsigned ModCtrl = 1 << 0;
inline constexpr unsigned ModShift = 1 << 1;
inline constexpr unsigned ModAlt = 1 << 2;
inline constexpr unsigned ModSuper = 1 << 3;
// The platform's main shortcut modifier: Ctrl here.
inline constexpr unsigned ModPrimary = ModCtrl;

// True in the frame where the key goes down with exactly these modifiers held; the key is then
// the shortcut's, and KeyPressed no longer reports it in this frame.
bool Shortcut(Frame& f, unsigned mods, Key key);
// The key went down in this frame (or repeats, when asked) and no shortcut took it.
bool KeyPressed(Frame& f, Key key, bool repeat = true);

// Puts text on the system clipboard.
void SetClipboard(Frame& f, std::string_view text);

}  // namespace corvane::toolkit
