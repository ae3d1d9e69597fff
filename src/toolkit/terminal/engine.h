#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/terminal/key_encoding.h"
#include "toolkit/terminal/reported_dir.h"
#include "toolkit/terminal/screen.h"
#include "toolkit/terminal/sequence_watch.h"

struct VTerm;
struct VTermState;

namespace corvane::toolkit::terminal {

// Keys the terminal encodes itself; the numbers are also what a view's key callback receives.
enum class Key : int {
  Enter = 1,
  Tab,
  Backspace,
  Escape,
  Up,
  Down,
  Left,
  Right,
  Insert,
  Delete,
  Home,
  End,
  PageUp,
  PageDown,
  F1,
  F12 = F1 + 11,
};

namespace mod {
inline constexpr unsigned Shift = 1;
inline constexpr unsigned Alt = 2;
inline constexpr unsigned Ctrl = 4;
}  // namespace mod

enum class MouseMode { None, Click, Drag, Move };

enum class CursorShape { Block, Underline, Bar };
struct CursorLook {
  CursorShape shape = CursorShape::Block;
  bool blink = true;
  bool operator==(const CursorLook&) const = default;
};

// The terminal emulation: libvterm's parser and state machine over our own screen model. Not
// thread-safe; the view serialises every call.
class Engine {
 public:
  // How runs of plain ASCII reach the screen: written directly when that gives what the parser
  // would have put, or all through the parser (a reference for tests).
  enum class PlainRuns { Direct, Parsed };
  Engine(int cols, int rows, size_t historyLines, PlainRuns plainRuns = PlainRuns::Direct);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  void Feed(std::string_view bytes);
  // Answers the program is owed: device attributes and cursor position reports only.
  std::string TakeReplies();
  // The title the program set since the last call, cleaned of control and bidi characters.
  std::optional<std::string> TakeTitle();
  // The directory the shell last reported since the last call (OSC 7 and its like).
  std::optional<ReportedDir> TakeReportedDir();

  void Resize(int cols, int rows);

  // Bytes to send for input, as xterm sends them in the current modes.
  std::string EncodeKey(Key key, unsigned mods);
  std::string EncodeChar(char32_t c, unsigned mods);
  std::string EncodePaste(std::string_view text);
  // button 1..3 press or release, 4/5 wheel; row and col on the screen.
  std::string EncodeMouse(int button, bool pressed, int row, int col, unsigned mods);
  // The pointer moved to a cell: reported when the program asked for motion (with a button held
  // in the drag mode).
  std::string EncodeMouseMove(int row, int col, unsigned mods);

  // The target of a hyperlink number cells carry; empty when unknown.
  std::string LinkTarget(std::uint16_t id) const;
  // Empties the history and the screen but the cursor's line, which moves to the top.
  void ClearScrollback();

  MouseMode Mouse() const { return mouse; }
  const Screen& View() const { return screen; }
  Screen& View() { return screen; }
  bool ReverseVideo() const { return reverse; }
  // The cursor the program asked for; nothing while it asked for none, or for the user's own.
  std::optional<CursorLook> CursorRequest() const { return cursorRequest; }
  // How many times the program rang the bell.
  std::uint64_t Bells() const { return bells; }

 private:
  struct Callbacks;
  struct Glyph {
    char32_t ch = 0;
    int row = 0;
    int col = 0;
    int width = 0;
    // Where libvterm leaves the cursor after it: past it, or on it at the right margin until
    // the next glyph wraps.
    int cursorCol(int cols) const { return col + width >= cols ? col : col + width; }
  };
  std::string takeOutput();
  void feedComplete(std::string_view bytes);
  // How far the bytes of one write went: to the watch and to the parser.
  struct Progress {
    size_t watched = 0;
    size_t written = 0;
  };
  void write(std::string_view bytes);
  void watchUpTo(std::string_view bytes, size_t until, Progress& at);
  void cancelBefore(std::string_view bytes, size_t here, const Progress& at);
  void setModesOneByOne();
  void applySgr();
  void requestCursor();
  void writeRestoringCursor(std::string_view bytes);
  void repeatLastGlyph(int count);
  void restorePrimaryCursor();
  void keepCursorOnScreen();
  void resetMargins();
  void placeCursor(int row, int col);
  void moveCursorRight(int cols);
  void parseWithShortcut(std::string_view bytes);
  std::optional<size_t> writeDirectRun(std::string_view run, size_t firstBytes, char32_t firstChar);
  void noteWrap(int row, int col);
  void hyperlink(std::string_view osc);
  KeyModes keyModes();
  void keysFollowScreen(bool alternate);

  VTerm* vt;
  VTermState* state;
  Screen screen;
  Pen pen;
  std::string output;
  std::string partial;  // the start of a character or string whose other bytes are to come
  std::string replies;
  std::optional<std::string> title;
  std::optional<ReportedDir> reportedDir;
  MouseMode mouse = MouseMode::None;
  bool reverse = false;
  std::optional<CursorLook> cursorRequest;
  std::uint64_t bells = 0;
  // The last glyph put (its row follows scrolling), and whether the cursor still stands where
  // the glyph left it: then a glyph at the start of the next row is the wrapped rest of it.
  Glyph lastPut;
  bool cursorAfterLastPut = false;
  // What the parser did, for telling whether a byte it was given alone printed as itself.
  std::uint64_t glyphsPut = 0;
  std::uint64_t cellsMoved = 0;
  SequenceWatch sequences;
  PlainRuns plainRuns;
  std::vector<std::string> links;  // OSC 8 targets, numbered from 1
  std::uint16_t link = 0;          // the one the program is writing
  // The modifyOtherKeys level the program set, and the primary screen's while the alternate
  // one is shown.
  int otherKeys = 0;
  std::optional<int> primaryOtherKeys;
};

// A title as the program sent it, without control characters and bidi overrides.
std::string CleanTitle(std::string_view raw);

}  // namespace corvane::toolkit::terminal
