#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/frame_waker.h"
#include "toolkit/terminal/colors.h"
#include "toolkit/terminal/connection.h"
#include "toolkit/terminal/engine.h"
#include "toolkit/terminal/lines.h"
#include "toolkit/terminal/links.h"

namespace corvane::toolkit::terminal {

struct Options {
  // The byte stream to run over; without one the view runs `command` on a pty of its own.
  std::shared_ptr<Connection> connection{};
  std::vector<std::string> command{};  // empty: the default shell
  std::string workingDir{};
  ColorTheme theme = ColorTheme::Dark();
  float fontSize = 13;
  int cols = 100;  // the connection's size until the view is laid out
  int rows = 30;
  size_t historyLines = 10000;
  // Text shown before anything the program writes, as if it had written it: what an earlier
  // run in the same place left on its screen. Lines are separated by line feeds.
  std::string preface{};
  // Called on the reader thread: a new title, and the end with its exit code (-1 when the
  // program could not be started; the reason is then on the screen).
  std::function<void(const std::string&)> onTitle{};
  // Called on the reader thread with the directory the shell reported (OSC 7 and its like).
  std::function<void(const ReportedDir&)> onDirReported{};
  // Called on the reader thread with the program's output as it arrives, and the terminal's
  // width it is shown in.
  std::function<void(std::string_view, int cols)> onOutput{};
  std::function<void(int)> onExit{};
  // Called on the input thread for each key (modifiers of `mod`, a `Key` value, or for a
  // character typed with Ctrl or Alt, kCharKey plus the character); true consumes the key.
  std::function<bool(unsigned mods, int key)> onKey{};
  // Opens a link the user Ctrl+clicked; called on the UI thread.
  std::function<void(const std::string& url)> onOpenLink = OpenWithDesktop;
};

inline constexpr int kCharKey = 0x10000;

// What one frame draws: the rows in view and where the cursor is.
struct Snapshot {
  int cols = 0;
  int rows = 0;
  std::vector<Cell> cells;
  std::uint64_t firstLine = 0;  // absolute number of the top row shown
  CursorState cursor;           // on the live screen
  std::uint64_t cursorLine = 0;
  std::optional<CursorLook> cursorRequest;  // the program's; nothing: the user's default
  bool reverse = false;
  std::uint64_t historySize = 0;  // lines above the live screen
  int scrollOffset = 0;           // of them, how many the view is scrolled back
  bool alternate = false;         // a full-screen program's screen, which has no history
};

// The scrollbar's state, kept by the UI between frames.
struct ScrollbarDrag {
  bool dragging = false;
  float grab = 0;  // from the thumb's top to the pointer where it was grabbed, in pixels
};

// The search bar's state, kept by the UI between frames.
struct Search {
  bool open = false;
  bool focusField = false;    // the field takes the keyboard in the next frame
  bool fieldFocused = false;  // the field had the keyboard in the last frame
  std::string query;
  bool matchCase = false;
  std::vector<Span> matches;  // oldest first
  int current = -1;           // the match shown, an index into matches
  // What the matches were found for.
  std::string foundQuery;
  bool foundMatchCase = false;
  std::uint64_t foundGeneration = 0;  // of the content, as ContentGeneration counts
  double foundAt = 0;                 // on the frame clock
};

// A terminal: an engine fed by a reader thread, keystrokes written by an input thread, and the
// state the UI thread draws from. The UI thread calls everything but the callbacks.
class View {
 public:
  static std::expected<std::unique_ptr<View>, std::string> New(Options options);
  ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // Starts the program (or the reading of the connection) at this size; later calls resize.
  void Start(int cols, int rows);
  bool Started() const;
  // Ends the program or the connection and joins both threads; the exit is reported first.
  void Close();
  // The processes of a local terminal while it runs; none over a remote or piped stream.
  std::optional<LocalProcesses> Processes() const;

  // The live screen's text, rows joined by line feeds, trailing blanks dropped.
  std::string ScreenText() const;
  // The text of the cursor's row before the cursor, and the cursor's column.
  std::pair<std::string, int> TextBeforeCursor() const;
  // The history and the screen down to the last row with text or the cursor, as a copy of
  // everything would give it.
  std::string Transcript() const;
  Snapshot Take(std::uint64_t* generation) const;
  std::uint64_t Generation() const;
  // Counts changes of the text alone (output, size, clearing), not of scrolling or selecting.
  std::uint64_t ContentGeneration() const;

  void SendKey(Key key, unsigned mods);
  void SendChar(char32_t c, unsigned mods);
  void SendText(std::string text);
  void Paste(std::string text);
  void SendMouse(int button, bool pressed, int row, int col, unsigned mods);
  void SendMouseMove(int row, int col, unsigned mods);
  MouseMode Mouse() const;
  bool AlternateScreen() const;
  // How many times the program rang the bell.
  std::uint64_t Bells() const;

  // Lines scrolled back from the live screen; 0 shows it.
  int ScrollOffset() const;
  void ScrollBy(int lines);
  void ScrollToBottom();
  // Scrolls so that the line is in view, a third down from the top when it was not.
  void ScrollToShow(std::uint64_t line);
  // Empties the history and the screen, keeping the line the cursor is on.
  void ClearScrollback();

  void Select(SelectionPoint anchor, SelectionPoint head);
  void ClearSelection();
  bool HasSelection() const;
  std::optional<std::pair<SelectionPoint, SelectionPoint>> Selection() const;
  std::string SelectedText() const;
  void SelectWord(SelectionPoint p);
  void SelectLine(std::uint64_t line);
  void SelectAll();

  std::optional<Link> LinkAt(SelectionPoint p) const;
  // Every match in the history and on the screen, oldest first.
  std::vector<Span> Find(std::string_view text, bool matchCase) const;

  const Options& Settings() const { return options; }
  void SetWaker(std::shared_ptr<FrameWaker> waker);

  // Held by the UI between frames: keyboard focus and an unfinished mouse selection.
  bool focused = false;
  // Terminals that also receive what the user types here (keys, text and pastes; not the mouse),
  // each encoding it for its own program's modes.
  std::vector<std::weak_ptr<View>> echoTargets;
  bool selecting = false;
  int laidCols = 0;
  int laidRows = 0;
  // Where the grid was last drawn, in window pixels: its top left corner and one cell's size.
  float gridX = 0;
  float gridY = 0;
  float cellWidth = 0;
  float cellHeight = 0;
  Search search;
  ScrollbarDrag scrollbar;
  // Clicks in a row at one place: 2 selects a word, 3 a line.
  int clicks = 0;
  double lastClickTime = -1;
  SelectionPoint lastClickAt;
  unsigned reportedButtons = 0;  // buttons whose press the program was sent, by bit
  std::uint64_t bellsShown = 0;
  double bellFlashUntil = -1;  // on the frame clock
  std::optional<std::pair<int, int>> lastMouseCell;
  // Where the cursor stood when its blinking last started over, and when (frame clock).
  std::pair<std::uint64_t, int> cursorBlinkAt{};
  double cursorBlinkSince = 0;

 private:
  struct Input {
    enum class Kind { Key, Char, Bytes, Paste, Mouse, MouseMove, Resize } kind;
    Key key{};
    char32_t ch = 0;
    unsigned mods = 0;
    std::string bytes{};
    int a = 0;  // mouse button or columns
    int b = 0;  // mouse row or rows
    int c = 0;  // mouse column
    bool pressed = false;
  };

  explicit View(Options options);
  void queue(Input input);
  void readLoop();
  void inputLoop();
  std::string encode(const Input& in);
  void wake();
  void startProgram(int cols, int rows);
  void setSelection(SelectionPoint anchor, SelectionPoint head);
  void endSelectionOverChangedText();

  Options options;

  mutable std::mutex lifeMu;  // guards the three below: Start and Close may race
  std::shared_ptr<Connection> conn;
  bool started = false;
  bool closed = false;

  mutable std::mutex mu;  // guards everything below
  Engine engine;
  std::uint64_t generation = 0;
  std::uint64_t contentGeneration = 0;
  int scrollOffset = 0;
  std::optional<std::pair<SelectionPoint, SelectionPoint>> selection;
  std::shared_ptr<FrameWaker> waker;

  std::mutex inputMu;
  std::condition_variable inputReady;
  std::deque<Input> inputs;
  bool stopping = false;

  std::function<int()> exitCode;  // after the stream ends
  std::thread reader;
  std::thread writer;
};

// The shell a local terminal runs when given none: the first of $SHELL, bash and sh that is
// there to run, so a stale $SHELL falls back instead of failing to start.
std::expected<std::vector<std::string>, std::string> DefaultShell();

}  // namespace corvane::toolkit::terminal
