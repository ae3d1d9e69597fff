#pragma once

#include <SDL.h>

#include <vector>

namespace corvane::toolkit {

// Decides where one frame's input ends. Dear ImGui keeps the state of keys, not their events:
// a key that goes down and up within one frame is never seen pressed, a key such as Enter and
// the text typed around it lose their order within a frame, and a modifier released within the
// frame of the key it modified is not seen held with it, text typed within the frame of a click
// may go to the field the click left, and a press within the frame of the release before it
// makes one click of two. Input that would be lost or reordered waits for the next frame
// instead. (Terminals and shortcuts read strokes, which keep order and modifiers whatever the
// frames; this keeps the widgets right.)
class InputBatch {
 public:
  // Starts a new frame's input.
  void Reset();
  // True when the event belongs to this frame; false when it must open the next one.
  bool Accept(const SDL_Event& event);

 private:
  bool acceptModifier(SDL_Keycode sym) const;

  std::vector<SDL_Keycode> keysDown;  // keys that went down in this frame and type no text
  bool typed = false;
  bool clicked = false;  // a mouse button went down or up in this frame
};

}  // namespace corvane::toolkit
