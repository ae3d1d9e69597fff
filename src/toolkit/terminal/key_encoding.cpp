#include "toolkit/terminal/key_encoding.h"

#include <vterm.h>

#include "toolkit/terminal/engine.h"
#include "toolkit/utf8.h"

namespace corvane::toolkit::terminal {
namespace {

constexpr char32_t kEscape = 0x1B;
constexpr char32_t kDelete = 0x7F;

// The mod:: flags are xterm's modifier bits: its parameter is one more.
std::string modifierParameter(unsigned mods) {
  return std::to_string(1 + (mods & (mod::Shift | mod::Alt | mod::Ctrl)));
}

// modifyOtherKeys' form of a chord.
std::string otherKeyForm(char32_t code, unsigned mods) {
  return "\x1b[27;" + modifierParameter(mods) + ";" + std::to_string(code) + "~";
}

// Escape first for Alt, then the character.
std::string withAlt(char32_t c, unsigned mods) {
  std::string out;
  if ((mods & mod::Alt) != 0) {
    out.push_back('\x1b');
  }
  AppendUtf8(out, c);
  return out;
}

// What Ctrl makes of a character, as X11 gives it: the C0 control of '@' to '~', and the
// controls of the digit row's keys on a VT220 keyboard; other characters stay as they are.
// `questionMarkToo` also maps '?' to DEL, which xterm leaves alone once modifyOtherKeys is on.
char32_t controlOf(char32_t c, bool questionMarkToo) {
  if (c >= '@' && c <= '~') {
    return c & 0x1F;
  }
  if (c == ' ' || c == '2') {
    return 0;
  }
  if (c >= '3' && c <= '7') {
    return c - '3' + kEscape;
  }
  if (c == '8' || (c == '?' && questionMarkToo)) {
    return kDelete;
  }
  return c == '/' ? 0x1F : c;
}

// The keys a modifyOtherKeys form carries: Enter, Tab, Backspace and Escape by their control.
char32_t ownCode(Key key) {
  switch (key) {
    case Key::Enter:
      return '\r';
    case Key::Tab:
      return '\t';
    case Key::Backspace:
      return kDelete;
    case Key::Escape:
      return kEscape;
    default:
      return 0;
  }
}

// Enter, Tab, Backspace and Escape as xterm sends them by default: only Alt, Shift+Tab and
// Ctrl+Backspace change what they send.
std::string plainOtherKey(Key key, unsigned mods) {
  if (key == Key::Tab && (mods & mod::Shift) != 0) {
    return "\x1b[Z";
  }
  if (key == Key::Backspace && (mods & mod::Ctrl) != 0) {
    return withAlt('\b', mods);
  }
  return withAlt(ownCode(key), mods);
}

// modifyOtherKeys 1 tells apart the chords that would otherwise send the same as the key alone:
// Enter and Tab with Shift or Ctrl (Alt keeps its Escape and drops Ctrl), Escape with Alt and
// another modifier.
std::string ambiguousOtherKey(Key key, unsigned mods) {
  const bool alt = (mods & mod::Alt) != 0;
  if (key == Key::Enter || key == Key::Tab) {
    const unsigned kept = mods & (alt ? mod::Shift : mod::Shift | mod::Ctrl);
    if (kept == 0 || (key == Key::Tab && (kept & mod::Shift) != 0)) {
      return plainOtherKey(key, mods);
    }
    return otherKeyForm(ownCode(key), kept);
  }
  if (key == Key::Escape && alt && (mods & ~mod::Alt) != 0) {
    return otherKeyForm(kEscape, mods & ~mod::Alt);
  }
  return plainOtherKey(key, mods);
}

// modifyOtherKeys 2 sends every chord in its form but Shift+Tab and Ctrl+Backspace; Ctrl makes
// Backspace's code that of Ctrl+H.
std::string everyOtherKey(Key key, unsigned mods) {
  if (mods == 0 || (key == Key::Tab && mods == mod::Shift) ||
      (key == Key::Backspace && mods == mod::Ctrl)) {
    return plainOtherKey(key, mods);
  }
  const bool ctrlBackspace = key == Key::Backspace && (mods & mod::Ctrl) != 0;
  return otherKeyForm(ctrlBackspace ? '\b' : ownCode(key), mods);
}

struct Cursor {
  Key key;
  char final;
};
constexpr Cursor kCursorKeys[] = {{Key::Up, 'A'},   {Key::Down, 'B'}, {Key::Right, 'C'},
                                  {Key::Left, 'D'}, {Key::Home, 'H'}, {Key::End, 'F'}};

struct Tilde {
  Key key;
  int number;
};
constexpr Tilde kTildeKeys[] = {
    {Key::Insert, 2}, {Key::Delete, 3}, {Key::PageUp, 5}, {Key::PageDown, 6}};

// F5 to F12 as "CSI n ~"; F1 to F4 have SS3 forms of their own.
constexpr int kFunctionTildes[] = {15, 17, 18, 19, 20, 21, 23, 24};

// "CSI final" or "SS3 final" alone, "CSI 1 ; modifiers final" with modifiers.
std::string finalForm(char final, unsigned mods, bool ss3) {
  if (mods != 0) {
    return "\x1b[1;" + modifierParameter(mods) + final;
  }
  return std::string(ss3 ? "\x1bO" : "\x1b[") + final;
}

std::string tildeForm(int number, unsigned mods) {
  const std::string parameter = mods != 0 ? ";" + modifierParameter(mods) : "";
  return "\x1b[" + std::to_string(number) + parameter + "~";
}

std::string functionKey(int n, unsigned mods) {
  if (n <= 4) {
    return finalForm(static_cast<char>('P' + n - 1), mods, true);
  }
  return tildeForm(kFunctionTildes[n - 5], mods);
}

}  // namespace

std::string EncodeXtermKey(Key key, unsigned mods, const KeyModes& modes) {
  if (ownCode(key) != 0) {
    switch (modes.otherKeys) {
      case 1:
        return ambiguousOtherKey(key, mods);
      case 2:
        return everyOtherKey(key, mods);
      default:
        return plainOtherKey(key, mods);
    }
  }
  for (const Cursor& c : kCursorKeys) {
    if (c.key == key) {
      return finalForm(c.final, mods, modes.applicationCursor);
    }
  }
  for (const Tilde& t : kTildeKeys) {
    if (t.key == key) {
      return tildeForm(t.number, mods);
    }
  }
  const int n = static_cast<int>(key) - static_cast<int>(Key::F1) + 1;
  return n >= 1 && n <= 12 ? functionKey(n, mods) : std::string();
}

std::string EncodeXtermChar(char32_t c, unsigned mods, const KeyModes& modes) {
  const bool ctrl = (mods & mod::Ctrl) != 0;
  if (modes.otherKeys == 2 && mods != 0) {
    // Shift alone sends the character itself, but for space and the characters that have a
    // control ('@' to '~': letters, brackets, _ ~).
    const bool shiftTyped = mods == mod::Shift && c != ' ' && (c < '@' || c > '~');
    return shiftTyped ? withAlt(c, 0) : otherKeyForm(c, mods);
  }
  if (modes.otherKeys == 1 && ctrl && controlOf(c, false) == c) {
    // Ctrl with a key that has no control, as Ctrl+1 or Ctrl+;: Alt adds no Escape here.
    return otherKeyForm(c, mods & ~mod::Alt);
  }
  return withAlt(ctrl ? controlOf(c, modes.otherKeys == 0) : c, mods);
}

bool ApplyOtherKeysRequest(int& otherKeys, char leader, std::span<const long> args, char command) {
  constexpr long kOtherKeys = 4;
  // Without a resource number the request resets every key modifier, this one too.
  const bool allResources = args.empty() || CSI_ARG_IS_MISSING(args[0]);
  if (leader != '>' || (command != 'm' && command != 'n') ||
      (!allResources && CSI_ARG(args[0]) != kOtherKeys)) {
    return false;
  }
  const bool valueGiven = command == 'm' && args.size() > 1 && !CSI_ARG_IS_MISSING(args[1]);
  const long value = valueGiven ? CSI_ARG(args[1]) : 0;
  if (value >= 0 && value <= 2) {
    otherKeys = static_cast<int>(value);
  }
  return true;
}

}  // namespace corvane::toolkit::terminal
