/*
 * Checks where an InputBatch ends one frame's input and begins the next. frameSizes offers each
 * event to the batch; a refused event starts a new frame, and the sizes of the frames are compared
 * with the case's list. The cases show the purpose of the splits: a frame must not hide the order
 * of keys, text and clicks, nor swallow a press that is released or repeated at once.
 */
#include "toolkit/input_batch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace corvane::toolkit {
namespace {

// The modifier state travels in each event, so a case has to pass it along with the letter; an
// earlier Ctrl press does not set it by itself.
SDL_Event key(Uint32 type, SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  return e;
}
SDL_Event down(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  return key(SDL_KEYDOWN, sym, mod);
}
SDL_Event up(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  return key(SDL_KEYUP, sym, mod);
}
SDL_Event text(const char* typed) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  // The event starts zeroed and the last byte is never written, so the text stays terminated even
  // when it is cut short.
  std::strncpy(e.text.text, typed, sizeof e.text.text - 1);
  return e;
}

// Splits events into frames as the event loop does: a refused event opens the next frame.
std::vector<size_t> frameSizes(const std::vector<SDL_Event>& events) {
  InputBatch batch;
  std::vector<size_t> sizes{0};
  for (const SDL_Event& e : events) {
    // A refused event has not been taken in. It is offered again after the reset, or it would be
    // missing from every frame.
    if (!batch.Accept(e)) {
      batch.Reset();
      EXPECT_TRUE(batch.Accept(e)) << "a fresh frame takes any event";
      sizes.push_back(0);
    }
    ++sizes.back();
  }
  return sizes;
}

TEST(InputBatch, KeepsKeysAndTextInOrderAndEveryPressSeen) {
  struct Case {
    const char* name;
    std::vector<SDL_Event> events;
    std::vector<size_t> frames;
  };
  // Each number is the count of events in one frame. For Enter after typed text, {3, 1, 1} means:
  // the letter's press, text and release; then Enter's press; then Enter's release. The letter's
  // release may share a frame because its text already shows the press, whereas Enter and Ctrl+C
  // bring no text, so their release has to wait. For the double Backspace, {1, 2} puts the first
  // press alone and lets the second press join the first one's release.
  const Case cases[] = {
      {"typing shares a frame",
       {down(SDLK_l), text("l"), up(SDLK_l), down(SDLK_s), text("s"), up(SDLK_s)},
       {6}},
      {"Enter after typed text waits for the text's frame",
       {down(SDLK_l), text("l"), up(SDLK_l), down(SDLK_RETURN), up(SDLK_RETURN)},
       {3, 1, 1}},
      {"text after Enter waits for Enter's frame",
       {down(SDLK_RETURN), down(SDLK_x), text("x")},
       {2, 1}},
      {"a key pressed twice is seen twice",
       {down(SDLK_BACKSPACE), up(SDLK_BACKSPACE), down(SDLK_BACKSPACE)},
       {1, 2}},
      {"Ctrl+C: the letter is seen pressed before it goes up",
       {down(SDLK_LCTRL), down(SDLK_c, KMOD_LCTRL), up(SDLK_c, KMOD_LCTRL), up(SDLK_LCTRL)},
       {2, 2}},
      {"Ctrl released before the letter waits for the letter's frame",
       {down(SDLK_LCTRL), down(SDLK_c, KMOD_LCTRL), up(SDLK_LCTRL), up(SDLK_c)},
       {2, 2}},
      {"Ctrl pressed after typed text waits for the text's frame",
       {down(SDLK_x), text("x"), up(SDLK_x), down(SDLK_LCTRL), down(SDLK_a, KMOD_LCTRL)},
       {3, 2}},
      {"AltGr typing shares a frame",
       {down(SDLK_RALT), down(SDLK_e, KMOD_RALT), text("€"), up(SDLK_e, KMOD_RALT)},
       {4}},
      {"Shift does not split upper-case typing",
       {down(SDLK_LSHIFT), down(SDLK_a, KMOD_LSHIFT), text("A"), up(SDLK_a), up(SDLK_LSHIFT)},
       {5}},
      {"pointer motion never splits",
       {down(SDLK_UP), SDL_Event{.type = SDL_MOUSEMOTION}, text("x")},
       {2, 1}},
      {"a click after typing waits for the typing's frame",
       {down(SDLK_h), text("h"), up(SDLK_h), SDL_Event{.type = SDL_MOUSEBUTTONDOWN},
        SDL_Event{.type = SDL_MOUSEBUTTONUP}},
       {3, 2}},
      {"typing after a click waits for the click's frame",
       {SDL_Event{.type = SDL_MOUSEBUTTONDOWN}, SDL_Event{.type = SDL_MOUSEBUTTONUP}, down(SDLK_a),
        text("a")},
       {3, 1}},
      {"a double click's second press waits for the first click's frame",
       {SDL_Event{.type = SDL_MOUSEBUTTONDOWN}, SDL_Event{.type = SDL_MOUSEBUTTONUP},
        SDL_Event{.type = SDL_MOUSEBUTTONDOWN}, SDL_Event{.type = SDL_MOUSEBUTTONUP}},
       {2, 2}},
      {"a press after the release of one a slow frame showed down waits for the release's frame",
       {SDL_Event{.type = SDL_MOUSEBUTTONUP}, SDL_Event{.type = SDL_MOUSEBUTTONDOWN},
        SDL_Event{.type = SDL_MOUSEBUTTONUP}},
       {1, 2}},
      {"Ctrl released after a Ctrl+click waits for the click's frame",
       {down(SDLK_LCTRL), SDL_Event{.type = SDL_MOUSEBUTTONDOWN}, up(SDLK_LCTRL)},
       {2, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frameSizes(c.events), c.frames) << c.name;
  }
}

}  // namespace
}  // namespace corvane::toolkit
