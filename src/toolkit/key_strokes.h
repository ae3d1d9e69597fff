#pragma once

#include <SDL.h>

#include <utility>
#include <vector>

#include "toolkit/input.h"

namespace corvane::toolkit {

// The toolkit's modifiers for SDL's; Num Lock, Caps Lock and AltGr are not shortcut modifiers.
unsigned ModsOf(Uint16 sdlMods);

// True for a key whose press may type text: a printable key without Ctrl or Alt, or with the
// AltGr key that types the characters of many layouts (reported as the mode key, or as the
// right Alt alone).
bool MayTypeText(const SDL_Keysym& key);

// Keeps the keyboard's events as strokes for the next frame: each key with the modifiers held
// when it went down, text where it came, so nothing depends on what is held when the frame is
// built.
class StrokeRecorder {
 public:
  // Records a key or text event. False for the text a Ctrl or Alt chord also produces: that
  // belongs to the chord and is not typing.
  bool Record(const SDL_Event& event);
  // Records a stroke made up by a test driver.
  void Push(KeyStroke stroke) { strokes.push_back(std::move(stroke)); }
  // The strokes since the last call, oldest first.
  std::vector<KeyStroke> Take() { return std::exchange(strokes, {}); }

 private:
  bool recordText(const char* text);

  std::vector<KeyStroke> strokes;
  SDL_Keysym lastDown{};  // the key that went down last, modifiers included
};

}  // namespace corvane::toolkit
