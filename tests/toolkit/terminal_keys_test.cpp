#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scripted_connection.h"
#include "support/wait.h"
#include "toolkit/event_loop.h"
#include "toolkit/frame_driver.h"
#include "toolkit/layout.h"
#include "toolkit/terminal/element.h"

namespace corvane::toolkit {
namespace {

using namespace std::chrono_literals;

SDL_Event key(Uint32 type, SDL_Scancode code, SDL_Keycode sym, Uint16 mod) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.scancode = code;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  return e;
}

// A key pressed and released with the modifiers held.
std::vector<SDL_Event> tap(SDL_Scancode code, SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  return {key(SDL_KEYDOWN, code, sym, mod), key(SDL_KEYUP, code, sym, mod)};
}
SDL_Event down(SDL_Scancode code, SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  return key(SDL_KEYDOWN, code, sym, mod);
}
SDL_Event up(SDL_Scancode code, SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  return key(SDL_KEYUP, code, sym, mod);
}
SDL_Event text(const char* typed) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::strncpy(e.text.text, typed, sizeof e.text.text - 1);
  return e;
}

SDL_Event button(Uint32 type, int x, int y, Uint32 atMs) {
  SDL_Event e{};
  e.type = type;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = x;
  e.button.y = y;
  e.button.timestamp = atMs;
  return e;
}

std::vector<SDL_Event> join(std::initializer_list<std::vector<SDL_Event>> parts) {
  std::vector<SDL_Event> all;
  for (const auto& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// SDL's event queue, the event loop and a terminal over a recording connection, as the real
// window has them, without a display.
class TerminalKeys : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError(); }
  static void TearDownTestSuite() { SDL_Quit(); }

  void SetUp() override {
    auto made = terminal::View::New({.connection = connection});
    ASSERT_TRUE(made.has_value()) << made.error();
    view = std::move(*made);
    driver.SetContent([this](Frame& f) {
      Style s;
      s.grow = 1;
      s.align = Align::Stretch;
      Column(f, s, [&](const Element&) { Terminal(f, *view, {.takeFocus = true}); });
    });
    ASSERT_TRUE(testing::SettleUntil(
        driver, [&] { return view->ScreenText().find("hello keys") != std::string::npos; }));
  }
  void TearDown() override { view.reset(); }

  // Queues the events at once, as a burst that arrives while one frame is being built, then
  // runs the loop's rounds and frames until every event has been handed over.
  void feed(const std::vector<SDL_Event>& events) {
    for (SDL_Event e : events) {
      ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    for (size_t round = 0; round <= events.size(); ++round) {
      loop.Wait(Clock::now(), [&](const SDL_Event& e) { driver.Feed(e); });
      driver.Step();
    }
  }

  std::string writtenAfter(const std::vector<SDL_Event>& events, const std::string& expected) {
    feed(events);
    testing::WaitFor([&] { return connection->Written().size() >= expected.size(); }, 2s);
    return connection->Written();
  }

  std::shared_ptr<testing::ScriptedConnection> connection =
      std::make_shared<testing::ScriptedConnection>("hello keys");
  std::unique_ptr<terminal::View> view;
  EventLoop loop;
  FrameDriver driver{{640, 400}};
};

TEST_F(TerminalKeys, EachKeyActsWithTheModifiersHeldWhenItWentDown) {
  const auto ctrl = [](Uint16 mod = KMOD_LCTRL) {
    return down(SDL_SCANCODE_LCTRL, SDLK_LCTRL, mod);
  };
  const auto ctrlUp = up(SDL_SCANCODE_LCTRL, SDLK_LCTRL);
  struct Case {
    const char* name;
    std::vector<SDL_Event> events;
    std::string sent;
  };
  const Case cases[] = {
      {"Ctrl+C released in order",
       join({{ctrl()}, tap(SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL), {ctrlUp}}), "\x03"},
      {"Ctrl released before C",
       {ctrl(), down(SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL), ctrlUp, up(SDL_SCANCODE_C, SDLK_c)},
       "\x03"},
      {"Alt+x is Escape and x",
       join(
           {{down(SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT), down(SDL_SCANCODE_X, SDLK_x, KMOD_LALT),
             text("x"), up(SDL_SCANCODE_X, SDLK_x, KMOD_LALT), up(SDL_SCANCODE_LALT, SDLK_LALT)}}),
       "\x1bx"},
      {"Shift+a types A",
       {down(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT),
        down(SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT), text("A"),
        up(SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT), up(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT)},
       "A"},
      {"AltGr as right Alt types its character",
       {down(SDL_SCANCODE_RALT, SDLK_RALT, KMOD_RALT), down(SDL_SCANCODE_E, SDLK_e, KMOD_RALT),
        text("€"), up(SDL_SCANCODE_E, SDLK_e, KMOD_RALT), up(SDL_SCANCODE_RALT, SDLK_RALT)},
       "€"},
      {"AltGr as the mode key types its character",
       {down(SDL_SCANCODE_MODE, SDLK_MODE, KMOD_MODE), down(SDL_SCANCODE_Q, SDLK_q, KMOD_MODE),
        text("@"), up(SDL_SCANCODE_Q, SDLK_q, KMOD_MODE), up(SDL_SCANCODE_MODE, SDLK_MODE)},
       "@"},
      {"a character beyond U+FFFF from the input method", {text("𝄞😀")}, "𝄞😀"},
      {"Ctrl+A then text keeps the order",
       join({{ctrl()},
             tap(SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL),
             {ctrlUp},
             {down(SDL_SCANCODE_X, SDLK_x), text("x"), up(SDL_SCANCODE_X, SDLK_x)}}),
       "\x01x"},
      {"text then Enter then Ctrl+D",
       join({{down(SDL_SCANCODE_L, SDLK_l), text("l"), up(SDL_SCANCODE_L, SDLK_l)},
             tap(SDL_SCANCODE_RETURN, SDLK_RETURN),
             {ctrl()},
             tap(SDL_SCANCODE_D, SDLK_d, KMOD_LCTRL),
             {ctrlUp}}),
       "l\r\x04"},
  };
  std::string expected;
  for (const Case& c : cases) {
    expected += c.sent;
    EXPECT_EQ(writtenAfter(c.events, expected), expected) << c.name;
  }
}

TEST_F(TerminalKeys, CtrlShiftCCopiesTheSelectionAndSendsNothing) {
  view->Select({0, 0}, {0, 5});
  const Uint16 held = KMOD_LCTRL | KMOD_LSHIFT;
  feed(join(
      {{down(SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL),
        down(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, held)},
       tap(SDL_SCANCODE_C, SDLK_c, held),
       {up(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LCTRL), up(SDL_SCANCODE_LCTRL, SDLK_LCTRL)}}));
  EXPECT_EQ(driver.Clipboard(), "hello");
  feed(tap(SDL_SCANCODE_RETURN, SDLK_RETURN));
  ASSERT_TRUE(testing::WaitFor([&] { return !connection->Written().empty(); }, 2s));
  EXPECT_EQ(connection->Written(), "\r") << "the copy chord sent nothing";
}

// Two presses a moment apart make a double click however slow the frames that show them are,
// and two presses a second apart do not however quick. (Each event goes to its own frame, as
// the event loop splits a double click; SDL's queue would stamp the events anew.)
TEST_F(TerminalKeys, ClicksCountByThePressesOwnTimesNotTheirFrames) {
  struct Case {
    const char* name;
    Uint32 pressesApartMs;
    double frameSeconds;
    const char* selected;
  };
  const Case cases[] = {
      {"quick presses, slow frames", 80, 0.4, "keys"},
      {"slow presses, quick frames", 1000, 1.0 / 60, ""},
  };
  const int x = static_cast<int>(view->gridX + view->cellWidth * 7.5f);
  const int y = static_cast<int>(view->gridY + view->cellHeight * 0.5f);
  Uint32 at = 0;
  for (const Case& c : cases) {
    at += 10000;
    const Uint32 second = at + c.pressesApartMs;
    for (const SDL_Event& e :
         {button(SDL_MOUSEBUTTONDOWN, x, y, at), button(SDL_MOUSEBUTTONUP, x, y, at + 40),
          button(SDL_MOUSEBUTTONDOWN, x, y, second),
          button(SDL_MOUSEBUTTONUP, x, y, second + 40)}) {
      driver.Feed(e);
      driver.Step(c.frameSeconds);
    }
    EXPECT_EQ(view->SelectedText(), c.selected) << c.name;
  }
}

}  // namespace
}  // namespace corvane::toolkit
