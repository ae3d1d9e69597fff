#include "toolkit/input_batch.h"

#include <algorithm>

namespace corvane::toolkit {
namespace {

// Printable keys without Ctrl or Alt arrive again as text, which carries their order.
bool typesText(const SDL_Keysym& key) {
  return key.sym >= SDLK_SPACE && key.sym < SDLK_DELETE && (key.mod & (KMOD_CTRL | KMOD_ALT)) == 0;
}

// Modifiers are read as held state with each key, so their own order does not matter.
bool isModifier(SDL_Keycode sym) {
  return sym >= SDLK_LCTRL && sym <= SDLK_RGUI;
}

bool contains(const std::vector<SDL_Keycode>& keys, SDL_Keycode sym) {
  return std::ranges::find(keys, sym) != keys.end();
}

}  // namespace

void InputBatch::Reset() {
  keysDown.clear();
  typed = false;
}

bool InputBatch::Accept(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN: {
      const SDL_Keysym& key = event.key.keysym;
      if (typesText(key) || isModifier(key.sym)) {
        return true;
      }
      if (typed || contains(keysDown, key.sym)) {
        return false;
      }
      keysDown.push_back(key.sym);
      return true;
    }
    case SDL_KEYUP:
      return !contains(keysDown, event.key.keysym.sym);
    case SDL_TEXTINPUT:
      if (!keysDown.empty()) {
        return false;
      }
      typed = true;
      return true;
    default:
      return true;
  }
}

}  // namespace corvane::toolkit
