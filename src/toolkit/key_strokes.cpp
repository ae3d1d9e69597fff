#include "toolkit/key_strokes.h"

#include <cctype>
#include <cstring>

namespace corvane::toolkit {
namespace {

bool isModifierKey(SDL_Scancode code) {
  return (code >= SDL_SCANCODE_LCTRL && code <= SDL_SCANCODE_RGUI) || code == SDL_SCANCODE_MODE;
}

bool altGr(Uint16 mods) {
  return (mods & KMOD_MODE) != 0 ||
         ((mods & KMOD_RALT) != 0 && (mods & (KMOD_LALT | KMOD_CTRL)) == 0);
}

// The character a key gives on its own, when that is printable ASCII.
bool isOwnCharacter(const SDL_Keysym& key, const char* text) {
  return key.sym >= SDLK_SPACE && key.sym < SDLK_DELETE && std::strlen(text) == 1 &&
         std::tolower(static_cast<unsigned char>(text[0])) == key.sym;
}

}  // namespace

unsigned ModsOf(Uint16 sdlMods) {
  return ((sdlMods & KMOD_CTRL) != 0 ? ModCtrl : 0) | ((sdlMods & KMOD_SHIFT) != 0 ? ModShift : 0) |
         ((sdlMods & KMOD_ALT) != 0 ? ModAlt : 0) | ((sdlMods & KMOD_GUI) != 0 ? ModSuper : 0);
}

bool MayTypeText(const SDL_Keysym& key) {
  return key.sym >= SDLK_SPACE && key.sym < SDLK_DELETE &&
         ((key.mod & (KMOD_CTRL | KMOD_ALT)) == 0 || altGr(key.mod));
}

bool StrokeRecorder::Record(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN: {
      lastDown = event.key.keysym;
      if (!isModifierKey(lastDown.scancode)) {
        strokes.push_back(KeyStroke::Pressed(static_cast<Key>(lastDown.scancode),
                                             ModsOf(lastDown.mod), event.key.repeat != 0));
      }
      return true;
    }
    case SDL_TEXTINPUT:
      return recordText(event.text.text);
    default:
      return true;
  }
}

bool StrokeRecorder::recordText(const char* text) {
  const bool chord = (lastDown.mod & (KMOD_CTRL | KMOD_ALT)) != 0;
  if (chord) {
    // Under AltGr a key types a character of its own (AltGr+E gives €); under Alt it gives back
    // the key's own character, which the chord already stands for.
    if (!altGr(lastDown.mod) || isOwnCharacter(lastDown, text)) {
      return false;
    }
    if (!strokes.empty() && strokes.back().text.empty()) {
      strokes.back().taken = true;  // the key typed this text; it is not also a chord
    }
  }
  strokes.push_back(KeyStroke::Typed(text));
  return true;
}

}  // namespace corvane::toolkit
