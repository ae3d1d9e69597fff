/*
 * Checks the bytes a terminal sends for keyboard input, at two levels. The first tests hand chords
 * straight to an Engine and compare the encoded bytes with xterm's, after escape sequences have
 * set the modes. The fixture tests start further out: SDL events go through the event queue, the
 * loop and the frame driver to a view, whose output a scripted connection records. That record
 * grows for the length of a test, so expected text is accumulated from case to case. The click
 * test skips the queue and feeds the driver itself, to keep its chosen timestamps.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/scripted_connection.h"
#include "support/wait.h"
#include "toolkit/event_loop.h"
#include "toolkit/frame_driver.h"
#include "toolkit/layout.h"
#include "toolkit/terminal/element.h"
#include "toolkit/terminal/engine.h"

namespace corvane::toolkit {
namespace {

using namespace std::chrono_literals;

// The event is zeroed first, so fields not set here, such as the repeat flag and the window id,
// read as zero. The modifiers travel in the event itself; SDL's global modifier state is not
// touched.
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
  // Both events carry the same modifiers, which means the modifier is still held at the release. A
  // case where the modifier goes up first has to be built from down and up instead.
  return {key(SDL_KEYDOWN, code, sym, mod), key(SDL_KEYUP, code, sym, mod)};
}
// For a modifier key's own press, pass that modifier as well: SDL updates its state before it
// reports the key, so a real left Ctrl press already carries KMOD_LCTRL.
SDL_Event down(SDL_Scancode code, SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  return key(SDL_KEYDOWN, code, sym, mod);
}
// A modifier's own release uses the default KMOD_NONE for the same reason: by then SDL has cleared
// it from the state.
SDL_Event up(SDL_Scancode code, SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  return key(SDL_KEYUP, code, sym, mod);
}
// SDL reports typed characters apart from key presses, so a case that types a letter needs this
// between its down and up. At most one byte less than the buffer is copied into a zeroed event,
// which keeps the text terminated; a longer string would be cut, possibly inside a UTF-8
// character.
SDL_Event text(const char* typed) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::strncpy(e.text.text, typed, sizeof e.text.text - 1);
  return e;
}

// The time is a parameter because click counting is tested against it. It is in milliseconds, and
// the position is in window pixels.
SDL_Event button(Uint32 type, int x, int y, Uint32 atMs) {
  SDL_Event e{};
  e.type = type;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = x;
  e.button.y = y;
  e.button.timestamp = atMs;
  return e;
}

// Flattens the parts in the order given, so single events in braces can be mixed with the pairs
// that tap returns.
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
  // Only SDL's event subsystem is started, once for all tests of the fixture, which is enough for
  // SDL_PushEvent and needs no video driver.
  static void SetUpTestSuite() { ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError(); }
  static void TearDownTestSuite() { SDL_Quit(); }

  // Each test gets its own view and connection, so bytes written in one test cannot show up in
  // another. The content callback runs for every frame and takes the focus for the terminal,
  // without which the key events would have no receiver.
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
    // Waits until the connection's greeting is on the screen. Tests rely on this: the selection
    // and click tests address its characters by cell, and the key tests need a view that is
    // already running.
    ASSERT_TRUE(testing::SettleUntil(
        driver, [&] { return view->ScreenText().find("hello keys") != std::string::npos; }));
  }
  // The content callback dereferences view, so no frame may be stepped after this point.
  void TearDown() override { view.reset(); }

  // Queues the events at once, as a burst that arrives while one frame is being built, then
  // runs the loop's rounds and frames until every event has been handed over.
  void feed(const std::vector<SDL_Event>& events) {
    // The loop variable is a copy because SDL_PushEvent takes a pointer to a non-const event.
    for (SDL_Event e : events) {
      ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    // One round more than there are events: three rounds for two events. That is enough even if a
    // round hands over a single event, and an empty list still gets one round and one frame.
    for (size_t round = 0; round <= events.size(); ++round) {
      // The limit passed is the present moment, since everything to be handled is already queued.
      loop.Wait(Clock::now(), [&](const SDL_Event& e) { driver.Feed(e); });
      driver.Step();
    }
  }

  // Returns everything written since the test began, not just what these events caused. The
  // expected string must therefore hold the output of earlier calls too. The wait ends once that
  // many bytes are there, so surplus bytes that come late are noticed by the next call's
  // comparison.
  std::string writtenAfter(const std::vector<SDL_Event>& events, const std::string& expected) {
    feed(events);
    // The result of the wait is ignored on purpose: after two seconds without enough bytes the
    // caller's comparison fails and shows what did arrive.
    testing::WaitFor([&] { return connection->Written().size() >= expected.size(); }, 2s);
    return connection->Written();
  }

  // Shared with the view, so the test can read the written bytes while the view uses the
  // connection.
  std::shared_ptr<testing::ScriptedConnection> connection =
      std::make_shared<testing::ScriptedConnection>("hello keys");
  // Declared before the driver and so destroyed after it, although TearDown normally empties it
  // earlier.
  std::unique_ptr<terminal::View> view;
  EventLoop loop;
  FrameDriver driver{{640, 400}};
};

using terminal::Engine;
using terminal::mod::Alt;
using terminal::mod::Ctrl;
using terminal::mod::Shift;
using TermKey = terminal::Key;

// A chord as the engine gets it: a key of its own, or a character key with Shift applied.
struct Chord {
  // When empty, the chord is a character and ch is used; when set, ch is ignored.
  std::optional<TermKey> key;
  char32_t ch = 0;
  unsigned mods = 0;
};
// For keys that have their own name in the engine. Shift stays a plain modifier here, as there is
// no character for it to change.
Chord keyChord(TermKey key, unsigned mods = 0) {
  return {key, 0, mods};
}
// The caller gives the character after Shift: Ctrl+Shift+2 is '@' with both modifiers, not '2'.
// The Shift bit stays set as well, since the encoding at level 2 reports it.
Chord charChord(char32_t ch, unsigned mods) {
  return {std::nullopt, ch, mods};
}

// Picks the engine call by whether the chord has a key, so one table can mix both kinds.
std::string encode(Engine& e, const Chord& c) {
  return c.key ? e.EncodeKey(*c.key, c.mods) : e.EncodeChar(c.ch, c.mods);
}

// The form xterm uses for a modified key under modifyOtherKeys. The modifier number is 1 plus 1
// for Shift, 2 for Alt and 4 for Ctrl, and the code is the character's. Ctrl+Enter is thus
// otherKey(5, 13), which gives ESC [27;5;13~, and Ctrl+Alt+A is otherKey(7, 97).
std::string otherKey(int mods, int code) {
  return "\x1b[27;" + std::to_string(mods) + ";" + std::to_string(code) + "~";
}

// Each chord's bytes from xterm (metaSendsEscape on) by default, with modifyOtherKeys 1 and
// with modifyOtherKeys 2, as a raw-mode reader under it logged them.
TEST(TerminalKeyBytes, ChordsSendWhatXtermSendsInEachModifyOtherKeysLevel) {
  // One row holds a chord and its bytes at the three levels, so a rule that differs between levels
  // can be read across.
  struct Case {
    const char* name;
    Chord chord;
    std::string byDefault, level1, level2;
  };
  const std::string esc = "\x1b";
  // Built with an explicit length, because a string made from the literal "\0" would be empty.
  const std::string nul(1, '\0');
  // By default, chords without a control byte lose Ctrl: Ctrl+1 sends "1". Level 1 reports such
  // chords but leaves Ctrl+A as 0x01; level 2 reports that too, as 27;5;97. The exceptions are
  // xterm's and should not be evened out: Alt+Shift+Enter reports modifier 2 at level 1 but 4 at
  // level 2, and at level 2 Shift+1 stays "!" while Shift+2 becomes 27;2;64.
  const Case cases[] = {
      {"Enter", keyChord(TermKey::Enter), "\r", "\r", "\r"},
      {"Shift+Enter", keyChord(TermKey::Enter, Shift), "\r", otherKey(2, 13), otherKey(2, 13)},
      {"Ctrl+Enter", keyChord(TermKey::Enter, Ctrl), "\r", otherKey(5, 13), otherKey(5, 13)},
      {"Alt+Enter", keyChord(TermKey::Enter, Alt), "\x1b\r", "\x1b\r", otherKey(3, 13)},
      {"Ctrl+Shift+Enter", keyChord(TermKey::Enter, Ctrl | Shift), "\r", otherKey(6, 13),
       otherKey(6, 13)},
      {"Ctrl+Alt+Enter", keyChord(TermKey::Enter, Ctrl | Alt), "\x1b\r", "\x1b\r", otherKey(7, 13)},
      {"Alt+Shift+Enter", keyChord(TermKey::Enter, Alt | Shift), "\x1b\r", otherKey(2, 13),
       otherKey(4, 13)},
      {"Tab", keyChord(TermKey::Tab), "\t", "\t", "\t"},
      {"Shift+Tab", keyChord(TermKey::Tab, Shift), "\x1b[Z", "\x1b[Z", "\x1b[Z"},
      {"Ctrl+Tab", keyChord(TermKey::Tab, Ctrl), "\t", otherKey(5, 9), otherKey(5, 9)},
      {"Alt+Tab", keyChord(TermKey::Tab, Alt), "\x1b\t", "\x1b\t", otherKey(3, 9)},
      {"Ctrl+Shift+Tab", keyChord(TermKey::Tab, Ctrl | Shift), "\x1b[Z", "\x1b[Z", otherKey(6, 9)},
      {"Alt+Shift+Tab", keyChord(TermKey::Tab, Alt | Shift), "\x1b[Z", "\x1b[Z", otherKey(4, 9)},
      {"Backspace", keyChord(TermKey::Backspace), "\x7f", "\x7f", "\x7f"},
      {"Shift+Backspace", keyChord(TermKey::Backspace, Shift), "\x7f", "\x7f", otherKey(2, 127)},
      {"Ctrl+Backspace", keyChord(TermKey::Backspace, Ctrl), "\b", "\b", "\b"},
      {"Alt+Backspace", keyChord(TermKey::Backspace, Alt), "\x1b\x7f", "\x1b\x7f",
       otherKey(3, 127)},
      {"Ctrl+Alt+Backspace", keyChord(TermKey::Backspace, Ctrl | Alt), "\x1b\b", "\x1b\b",
       otherKey(7, 8)},
      {"Ctrl+Shift+Backspace", keyChord(TermKey::Backspace, Ctrl | Shift), "\b", "\b",
       otherKey(6, 8)},
      {"Escape", keyChord(TermKey::Escape), esc, esc, esc},
      {"Ctrl+Escape", keyChord(TermKey::Escape, Ctrl), esc, esc, otherKey(5, 27)},
      {"Alt+Escape", keyChord(TermKey::Escape, Alt), esc + esc, esc + esc, otherKey(3, 27)},
      {"Alt+Shift+Escape", keyChord(TermKey::Escape, Alt | Shift), esc + esc, otherKey(2, 27),
       otherKey(4, 27)},
      {"Ctrl+Space", charChord(' ', Ctrl), nul, nul, otherKey(5, 32)},
      {"Shift+Space", charChord(' ', Shift), " ", " ", otherKey(2, 32)},
      {"Alt+Space", charChord(' ', Alt), "\x1b ", "\x1b ", otherKey(3, 32)},
      {"Ctrl+A", charChord('a', Ctrl), "\x01", "\x01", otherKey(5, 97)},
      {"Ctrl+Shift+A", charChord('A', Ctrl | Shift), "\x01", "\x01", otherKey(6, 65)},
      {"Ctrl+Alt+A", charChord('a', Ctrl | Alt), "\x1b\x01", "\x1b\x01", otherKey(7, 97)},
      {"Alt+A", charChord('a', Alt),
       "\x1b"
       "a",
       "\x1b"
       "a",
       otherKey(3, 97)},
      {"Alt+Shift+A", charChord('A', Alt | Shift),
       "\x1b"
       "A",
       "\x1b"
       "A",
       otherKey(4, 65)},
      {"Shift+A", charChord('A', Shift), "A", "A", otherKey(2, 65)},
      {"Shift+1", charChord('!', Shift), "!", "!", "!"},
      {"Shift+2", charChord('@', Shift), "@", "@", otherKey(2, 64)},
      {"Ctrl+1", charChord('1', Ctrl), "1", otherKey(5, 49), otherKey(5, 49)},
      {"Ctrl+Shift+1", charChord('!', Ctrl | Shift), "!", otherKey(6, 33), otherKey(6, 33)},
      {"Ctrl+2", charChord('2', Ctrl), nul, nul, otherKey(5, 50)},
      {"Ctrl+Shift+2", charChord('@', Ctrl | Shift), nul, nul, otherKey(6, 64)},
      {"Ctrl+3", charChord('3', Ctrl), esc, esc, otherKey(5, 51)},
      {"Ctrl+Shift+3", charChord('#', Ctrl | Shift), "#", otherKey(6, 35), otherKey(6, 35)},
      {"Ctrl+4", charChord('4', Ctrl), "\x1c", "\x1c", otherKey(5, 52)},
      {"Ctrl+7", charChord('7', Ctrl), "\x1f", "\x1f", otherKey(5, 55)},
      {"Ctrl+8", charChord('8', Ctrl), "\x7f", "\x7f", otherKey(5, 56)},
      {"Ctrl+9", charChord('9', Ctrl), "9", otherKey(5, 57), otherKey(5, 57)},
      {"Ctrl+0", charChord('0', Ctrl), "0", otherKey(5, 48), otherKey(5, 48)},
      {"Ctrl+/", charChord('/', Ctrl), "\x1f", "\x1f", otherKey(5, 47)},
      {"Ctrl+Shift+/", charChord('?', Ctrl | Shift), "\x7f", otherKey(6, 63), otherKey(6, 63)},
      {"Ctrl+-", charChord('-', Ctrl), "-", otherKey(5, 45), otherKey(5, 45)},
      {"Ctrl+Shift+-", charChord('_', Ctrl | Shift), "\x1f", "\x1f", otherKey(6, 95)},
      {"Ctrl+Alt+-", charChord('-', Ctrl | Alt), "\x1b-", otherKey(5, 45), otherKey(7, 45)},
      {"Ctrl+=", charChord('=', Ctrl), "=", otherKey(5, 61), otherKey(5, 61)},
      {"Ctrl+.", charChord('.', Ctrl), ".", otherKey(5, 46), otherKey(5, 46)},
      {"Ctrl+,", charChord(',', Ctrl), ",", otherKey(5, 44), otherKey(5, 44)},
      {"Ctrl+;", charChord(';', Ctrl), ";", otherKey(5, 59), otherKey(5, 59)},
      {"Ctrl+Shift+;", charChord(':', Ctrl | Shift), ":", otherKey(6, 58), otherKey(6, 58)},
      {"Ctrl+'", charChord('\'', Ctrl), "'", otherKey(5, 39), otherKey(5, 39)},
      {"Ctrl+[", charChord('[', Ctrl), esc, esc, otherKey(5, 91)},
      {"Ctrl+Alt+[", charChord('[', Ctrl | Alt), esc + esc, esc + esc, otherKey(7, 91)},
      {"Ctrl+Shift+[", charChord('{', Ctrl | Shift), esc, esc, otherKey(6, 123)},
      {"Ctrl+\\", charChord('\\', Ctrl), "\x1c", "\x1c", otherKey(5, 92)},
      {"Ctrl+]", charChord(']', Ctrl), "\x1d", "\x1d", otherKey(5, 93)},
      {"Ctrl+^", charChord('^', Ctrl | Shift), "\x1e", "\x1e", otherKey(6, 94)},
      {"Ctrl+`", charChord('`', Ctrl), nul, nul, otherKey(5, 96)},
      {"Ctrl+Shift+`", charChord('~', Ctrl | Shift), "\x1e", "\x1e", otherKey(6, 126)},
      {"Alt+/", charChord('/', Alt), "\x1b/", "\x1b/", otherKey(3, 47)},
      {"Alt+Shift+1", charChord('!', Alt | Shift), "\x1b!", "\x1b!", otherKey(4, 33)},
  };
  // Pairs the request that sets a level with a pointer to the column that holds its bytes. The
  // empty request leaves a new engine in its default state.
  const struct {
    const char* request;
    std::string Case::*bytes;
  } levels[] = {
      {"", &Case::byDefault}, {"\x1b[>4;1m", &Case::level1}, {"\x1b[>4;2m", &Case::level2}};
  for (const auto& level : levels) {
    // A new engine for each level keeps one level from leaking into the next. Within a level the
    // chords share it, so encoding a chord must not alter the mode.
    Engine e(20, 5, 10);
    e.Feed(level.request);
    for (const Case& c : cases) {
      // The request is printed escaped, so a failure message does not send a raw escape sequence
      // to the developer's own terminal.
      EXPECT_EQ(encode(e, c.chord), c.*level.bytes)
          << c.name << " after " << ::testing::PrintToString(std::string(level.request));
    }
  }
}

// Cursor, editing and function keys as xterm sends them, alone and in application cursor mode;
// modifyOtherKeys leaves them alone.
TEST(TerminalKeyBytes, CursorAndFunctionKeysTakeXtermsModifierParameter) {
  // The two strings differ just for unmodified cursor keys, Home and End, where application mode
  // replaces ESC [ with ESC O.
  struct Case {
    TermKey key;
    unsigned mods;
    std::string normal, application;
  };
  // The modifier parameter is 1 plus Shift 1, Alt 2 and Ctrl 4, so Ctrl+Shift+Up has 6 and sends
  // ESC [1;6A. A key without a number of its own gets a leading 1 to put the parameter second. F1
  // to F4 end in letters and later ones in a tilde, with gaps in the numbers: F5 is 15, F6 is 17.
  // The casts from F1 rely on the function keys being consecutive in the enum.
  const Case cases[] = {
      {TermKey::Up, 0, "\x1b[A", "\x1bOA"},
      {TermKey::Down, 0, "\x1b[B", "\x1bOB"},
      {TermKey::Right, 0, "\x1b[C", "\x1bOC"},
      {TermKey::Left, 0, "\x1b[D", "\x1bOD"},
      {TermKey::Home, 0, "\x1b[H", "\x1bOH"},
      {TermKey::End, 0, "\x1b[F", "\x1bOF"},
      {TermKey::Up, Shift, "\x1b[1;2A", "\x1b[1;2A"},
      {TermKey::Up, Alt, "\x1b[1;3A", "\x1b[1;3A"},
      {TermKey::Up, Ctrl, "\x1b[1;5A", "\x1b[1;5A"},
      {TermKey::Up, Ctrl | Shift, "\x1b[1;6A", "\x1b[1;6A"},
      {TermKey::Left, Ctrl | Alt, "\x1b[1;7D", "\x1b[1;7D"},
      {TermKey::Right, Ctrl | Alt | Shift, "\x1b[1;8C", "\x1b[1;8C"},
      {TermKey::Home, Shift, "\x1b[1;2H", "\x1b[1;2H"},
      {TermKey::End, Ctrl, "\x1b[1;5F", "\x1b[1;5F"},
      {TermKey::Insert, 0, "\x1b[2~", "\x1b[2~"},
      {TermKey::Delete, 0, "\x1b[3~", "\x1b[3~"},
      {TermKey::PageUp, 0, "\x1b[5~", "\x1b[5~"},
      {TermKey::PageDown, 0, "\x1b[6~", "\x1b[6~"},
      {TermKey::Insert, Ctrl, "\x1b[2;5~", "\x1b[2;5~"},
      {TermKey::Delete, Shift, "\x1b[3;2~", "\x1b[3;2~"},
      {TermKey::Delete, Alt | Shift, "\x1b[3;4~", "\x1b[3;4~"},
      {TermKey::PageUp, Ctrl, "\x1b[5;5~", "\x1b[5;5~"},
      {TermKey::PageDown, Alt, "\x1b[6;3~", "\x1b[6;3~"},
      {TermKey::F1, 0, "\x1bOP", "\x1bOP"},
      {static_cast<TermKey>(static_cast<int>(TermKey::F1) + 3), 0, "\x1bOS", "\x1bOS"},
      {static_cast<TermKey>(static_cast<int>(TermKey::F1) + 4), 0, "\x1b[15~", "\x1b[15~"},
      {static_cast<TermKey>(static_cast<int>(TermKey::F1) + 5), 0, "\x1b[17~", "\x1b[17~"},
      {static_cast<TermKey>(static_cast<int>(TermKey::F1) + 9), 0, "\x1b[21~", "\x1b[21~"},
      {static_cast<TermKey>(static_cast<int>(TermKey::F1) + 10), 0, "\x1b[23~", "\x1b[23~"},
      {TermKey::F12, 0, "\x1b[24~", "\x1b[24~"},
      {TermKey::F1, Shift, "\x1b[1;2P", "\x1b[1;2P"},
      {static_cast<TermKey>(static_cast<int>(TermKey::F1) + 3), Ctrl, "\x1b[1;5S", "\x1b[1;5S"},
      {static_cast<TermKey>(static_cast<int>(TermKey::F1) + 4), Alt, "\x1b[15;3~", "\x1b[15;3~"},
      {TermKey::F12, Shift, "\x1b[24;2~", "\x1b[24;2~"},
      {static_cast<TermKey>(static_cast<int>(TermKey::F1) + 9), Ctrl | Alt | Shift, "\x1b[21;8~",
       "\x1b[21;8~"},
  };
  Engine e(20, 5, 10);
  // Set to the level that changes the most chords, to show that these keys keep their form under
  // it.
  e.Feed("\x1b[>4;2m");
  for (const Case& c : cases) {
    EXPECT_EQ(e.EncodeKey(c.key, c.mods), c.normal) << static_cast<int>(c.key) << " " << c.mods;
  }
  // Switches on application cursor keys in the same engine, so the second pass runs with both
  // modes active.
  e.Feed("\x1b[?1h");
  for (const Case& c : cases) {
    EXPECT_EQ(e.EncodeKey(c.key, c.mods), c.application)
        << static_cast<int>(c.key) << " " << c.mods;
  }
  // The literal is split because a hexadecimal escape takes in as many hex digits as follow, and
  // "c" is one: written together it would be a single escape instead of ESC and the letter.
  e.Feed(
      "\x1b"
      "c");
  EXPECT_EQ(e.EncodeKey(TermKey::Up, 0), "\x1b[A") << "a reset ends application cursor keys";
}

// What switches modifyOtherKeys off, as in xterm: a reset, the request without a
// level, its reset sequence. A level set on the alternate screen ends with it; one set before
// outlasts it.
TEST(TerminalKeyBytes, ModifyOtherKeysLastsUntilTheProgramOrAResetEndsIt) {
  // Ctrl+1 serves as the probe because it sends a plain "1" with the mode off and the long form at
  // level 1 and level 2. It shows whether the mode is on, not which level is set.
  struct Case {
    const char* name;
    std::string fed;
    std::string ctrlOne;
  };
  const std::string modified = otherKey(5, 49);
  // The near misses matter as much as the resets: a colour reset also ends in "m" but has no ">"
  // and must leave the level alone, and a request for resource 1 must not switch on resource 4. In
  // the last case level 1 is set, the alternate screen turns it off, and leaving that screen
  // brings level 1 back.
  const Case cases[] = {
      {"level 2", "\x1b[>4;2m", modified},
      {"level 1", "\x1b[>4;1m", modified},
      {"off again", "\x1b[>4;2m\x1b[>4;0m", "1"},
      {"no level", "\x1b[>4;2m\x1b[>4m", "1"},
      {"every modifier reset", "\x1b[>4;2m\x1b[>m", "1"},
      {"its reset", "\x1b[>4;2m\x1b[>4n", "1"},
      {"hard reset",
       "\x1b[>4;2m\x1b"
       "c",
       "1"},
      {"colours reset", "\x1b[>4;2m\x1b[0m", modified},
      {"another key modifier", "\x1b[>1;2m", "1"},
      {"set before the alternate screen", "\x1b[>4;2m\x1b[?1049h\x1b[?1049l", modified},
      {"set on the alternate screen", "\x1b[?1049h\x1b[>4;2m", modified},
      {"which ends", "\x1b[?1049h\x1b[>4;2m\x1b[?1049l", "1"},
      {"which ends after a change", "\x1b[>4;1m\x1b[?1049h\x1b[>4;0m\x1b[?1049l", modified},
  };
  for (const Case& c : cases) {
    Engine e(20, 5, 10);
    e.Feed(c.fed);
    EXPECT_EQ(e.EncodeChar('1', Ctrl), c.ctrlOne) << c.name;
  }
}

// Each case arrives as one burst, so by the time a frame handles a press, its release and the
// modifier's release may already be queued. The bytes must follow from the modifiers stored in
// each press.
TEST_F(TerminalKeys, EachKeyActsWithTheModifiersHeldWhenItWentDown) {
  // The press of Ctrl itself, with Ctrl already among its modifiers as SDL reports it.
  const auto ctrl = [](Uint16 mod = KMOD_LCTRL) {
    return down(SDL_SCANCODE_LCTRL, SDLK_LCTRL, mod);
  };
  const auto ctrlUp = up(SDL_SCANCODE_LCTRL, SDLK_LCTRL);
  struct Case {
    const char* name;
    std::vector<SDL_Event> events;
    std::string sent;
  };
  // With Ctrl released before C, the last event has no modifiers, yet 0x03 is due. Alt+x comes as
  // both a key press and a text event, and must give ESC x once rather than an extra "x". AltGr
  // also arrives as right Alt, but there the text counts and no ESC goes before it. The last cases
  // mix text with chords, whose order has to survive although they come through different event
  // types.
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
  // Grows with every case, because writtenAfter returns the whole record. One wrong case therefore
  // makes the later ones fail too; the first failure is the one to read.
  std::string expected;
  for (const Case& c : cases) {
    expected += c.sent;
    EXPECT_EQ(writtenAfter(c.events, expected), expected) << c.name;
  }
}

// The view hands a chord on with Shift applied to its key's character, and keeps Shift among
// the modifiers, so Ctrl+Shift+- is Ctrl+_ and Alt+Shift+1 is Alt+!.
TEST_F(TerminalKeys, ChordsSendXtermsBytesForTheirShiftedCharacter) {
  // The key symbol is the unshifted one, as SDL reports it, so the view has to find the shifted
  // character itself.
  struct Case {
    const char* name;
    SDL_Scancode code;
    SDL_Keycode sym;
    Uint16 mod;
    std::string sent;
  };
  const Uint16 ctrlShift = KMOD_LCTRL | KMOD_LSHIFT;
  // For Ctrl+Shift+- the symbol is '-', Shift makes it '_' (0x5f), and Ctrl keeps the low five
  // bits, 0x1f. '/' with Shift is '?', for which Ctrl gives 0x7f. No modifyOtherKeys level is set,
  // so Ctrl+. sends just "." and Shift+Enter a plain carriage return.
  const Case cases[] = {
      {"Ctrl+2", SDL_SCANCODE_2, SDLK_2, KMOD_LCTRL, std::string(1, '\0')},
      {"Ctrl+Shift+-", SDL_SCANCODE_MINUS, SDLK_MINUS, ctrlShift, "\x1f"},
      {"Ctrl+/", SDL_SCANCODE_SLASH, SDLK_SLASH, KMOD_LCTRL, "\x1f"},
      {"Ctrl+Shift+/", SDL_SCANCODE_SLASH, SDLK_SLASH, ctrlShift, "\x7f"},
      {"Ctrl+[", SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, KMOD_LCTRL, "\x1b"},
      {"Ctrl+.", SDL_SCANCODE_PERIOD, SDLK_PERIOD, KMOD_LCTRL, "."},
      {"Alt+Shift+1", SDL_SCANCODE_1, SDLK_1, KMOD_LALT | KMOD_LSHIFT, "\x1b!"},
      {"Shift+Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LSHIFT, "\r"},
      {"Ctrl+Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LCTRL, "\r"},
      {"Ctrl+Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_LCTRL, "\b"},
  };
  std::string expected;
  for (const Case& c : cases) {
    expected += c.sent;
    // No event is sent for the modifier keys themselves; the chord depends only on the modifiers
    // stored in the key event.
    EXPECT_EQ(writtenAfter(tap(c.code, c.sym, c.mod), expected), expected) << c.name;
  }
}

// Plain Ctrl+C sends 0x03, so Shift has to turn the chord into a copy before it reaches the
// encoder.
TEST_F(TerminalKeys, CtrlShiftCCopiesTheSelectionAndSendsNothing) {
  // The end column is exclusive: columns 0 to 4 of "hello keys" are "hello".
  view->Select({0, 0}, {0, 5});
  const Uint16 held = KMOD_LCTRL | KMOD_LSHIFT;
  feed(join(
      {{down(SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL),
        down(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, held)},
       tap(SDL_SCANCODE_C, SDLK_c, held),
       {up(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LCTRL), up(SDL_SCANCODE_LCTRL, SDLK_LCTRL)}}));
  EXPECT_EQ(driver.Clipboard(), "hello");
  // That nothing was sent cannot be waited for, so Enter is sent as a marker. A byte from the copy
  // chord would stand before its carriage return in the record.
  feed(tap(SDL_SCANCODE_RETURN, SDLK_RETURN));
  ASSERT_TRUE(testing::WaitFor([&] { return !connection->Written().empty(); }, 2s));
  EXPECT_EQ(connection->Written(), "\r") << "the copy chord sent nothing";
}

// Two presses a moment apart make a double click however slow the frames that show them are,
// and two presses a second apart do not however quick. (Each event goes to its own frame, as
// the event loop splits a double click; SDL's queue would stamp the events anew.)
TEST_F(TerminalKeys, ClicksCountByThePressesOwnTimesNotTheirFrames) {
  // The gap between presses goes into the event timestamps, while frameSeconds goes to the driver,
  // so the two clocks can disagree.
  struct Case {
    const char* name;
    Uint32 pressesApartMs;
    double frameSeconds;
    const char* selected;
  };
  // Two frames pass between the first press and the second. In the first case they take 0.8 s
  // although the presses are 80 ms apart, and a word is selected. In the second they take about 33
  // ms although the presses are a second apart, and nothing is.
  const Case cases[] = {
      {"quick presses, slow frames", 80, 0.4, "keys"},
      {"slow presses, quick frames", 1000, 1.0 / 60, ""},
  };
  // The middle of column 7 in row 0, which is the "e" of "keys". Aiming at the middle of a cell
  // keeps the truncation to whole pixels from landing in a neighbour.
  const int x = static_cast<int>(view->gridX + view->cellWidth * 7.5f);
  const int y = static_cast<int>(view->gridY + view->cellHeight * 0.5f);
  Uint32 at = 0;
  for (const Case& c : cases) {
    // Moves ten seconds on, so the last press of one case cannot pair with the first press of the
    // next.
    at += 10000;
    const Uint32 second = at + c.pressesApartMs;
    for (const SDL_Event& e :
         {button(SDL_MOUSEBUTTONDOWN, x, y, at), button(SDL_MOUSEBUTTONUP, x, y, at + 40),
          button(SDL_MOUSEBUTTONDOWN, x, y, second),
          button(SDL_MOUSEBUTTONUP, x, y, second + 40)}) {
      driver.Feed(e);
      driver.Step(c.frameSeconds);
    }
    // The view is shared by both cases, so the empty result also shows that single clicks drop the
    // word selected before.
    EXPECT_EQ(view->SelectedText(), c.selected) << c.name;
  }
}

}  // namespace
}  // namespace corvane::toolkit
