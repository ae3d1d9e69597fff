#include "toolkit/input_batch.h"

#include <algorithm>

#include "toolkit/key_strokes.h"

namespace corvane::toolkit {
namespace {

bool isModifier(SDL_Keycode sym) {
  return (sym >= SDLK_LCTRL && sym <= SDLK_RGUI) || sym == SDLK_MODE;
}

bool contains(const std::vector<SDL_Keycode>& keys, SDL_Keycode sym) {
  return std::ranges::find(keys, sym) != keys.end();
}

}  // namespace

void InputBatch::Reset() {
  keysDown.clear();
  typed = false;
  clicked = false;
}

bool InputBatch::Accept(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN: {
      const SDL_Keysym& key = event.key.keysym;
      if (isModifier(key.sym)) {
        return acceptModifier(key.sym);
      }
      // Its text carries its order.
      if (MayTypeText(key)) {
        return true;
      }
      if (typed || clicked || contains(keysDown, key.sym)) {
        return false;
      }
      keysDown.push_back(key.sym);
      return true;
    }
    case SDL_KEYUP:
      if (isModifier(event.key.keysym.sym)) {
        return acceptModifier(event.key.keysym.sym);
      }
      return !contains(keysDown, event.key.keysym.sym);
    case SDL_TEXTINPUT:
      if (!keysDown.empty() || clicked) {
        return false;
      }
      typed = true;
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // A click moves the keyboard focus: typing before it belongs to the field it left, typing
      // after it to the one it chose. A press after any other button event waits as well: a
      // frame sees a button's state once, so a second press with the first one's release (in
      // the same frame or not) would make one click of the two.
      if (typed || !keysDown.empty() || (event.type == SDL_MOUSEBUTTONDOWN && clicked)) {
        return false;
      }
      clicked = true;
      return true;
    default:
      return true;
  }
}

// Widgets read the modifiers as held state at the end of the frame: once a key went down, a
// button was clicked, or text was typed (which Ctrl or Alt held would turn into a shortcut), a
// modifier that changes waits for the next frame. Shift only shapes text, which arrives shaped
// already.
bool InputBatch::acceptModifier(SDL_Keycode sym) const {
  const bool shift = sym == SDLK_LSHIFT || sym == SDLK_RSHIFT;
  return keysDown.empty() && !clicked && (!typed || shift);
}

}  // namespace corvane::toolkit
