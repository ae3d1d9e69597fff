#pragma once

#include <span>
#include <string>

namespace corvane::toolkit::terminal {

enum class Key : int;

// What the program asked of the keyboard; until it asks, keys send what xterm sends by default.
struct KeyModes {
  bool applicationCursor = false;  // unmodified cursor keys, Home and End in their SS3 form
  // xterm's modifyOtherKeys: 0 off, 1 chords that would otherwise be lost or ambiguous, 2 every
  // chord with a modifier, as "CSI 27 ; modifiers ; code ~".
  int otherKeys = 0;
};

// The bytes xterm sends for a key, with Alt sending Escape first (its metaSendsEscape, as most
// Linux terminals behave). `mods` combines the terminal's mod:: flags.
std::string EncodeXtermKey(Key key, unsigned mods, const KeyModes& modes);
// The same for a character key held with modifiers: `c` is the character the key gives with
// Shift applied ('A', '!', '_'), and `mods` still holds Shift.
std::string EncodeXtermChar(char32_t c, unsigned mods, const KeyModes& modes);

// Applies a program's "CSI > 4 ; n m" (set modifyOtherKeys) or "CSI > 4 n" (its reset) to the
// level; false for any other sequence. `args` as libvterm passes them.
bool ApplyOtherKeysRequest(int& otherKeys, char leader, std::span<const long> args, char command);

}  // namespace corvane::toolkit::terminal
