/*
 * Runs a program or a supplied byte stream behind a terminal engine and hands the UI copies of
 * what it shows. Start launches two threads: readLoop feeds output to the engine, and inputLoop
 * takes queued input, encodes it and writes it out. The engine's replies join the same queue, so
 * one thread does the writing. `lifeMu` covers starting and closing, `mu` the engine, scrolling
 * and selection, `inputMu` the queue; where two are held at once, `lifeMu` comes before `mu`. The
 * callbacks in Options and the frame waker are called with none of them held.
 */
#include "toolkit/terminal/view.h"

#include <algorithm>
#include <cstdlib>

#include "platform/process.h"
#include "platform/pty.h"

namespace corvane::toolkit::terminal {
namespace {

// Also bounds how much output is fed to the engine under one hold of `mu`, and so how long the UI
// thread waits for it.
constexpr size_t kReadChunk = 64 * 1024;

// A program on a pty as the view's byte stream.
class PtyConnection : public Connection {
 public:
  explicit PtyConnection(std::unique_ptr<platform::Pty> pty) : pty(std::move(pty)) {}
  std::expected<size_t, std::string> Read(char* buffer, size_t capacity) override {
    return pty->Read(buffer, capacity);
  }
  std::expected<void, std::string> Write(std::string_view bytes) override {
    return pty->Write(bytes);
  }
  void Resize(int cols, int rows) override { pty->Resize(cols, rows); }
  void Close() override { pty->Close(); }
  std::optional<LocalProcesses> Processes() const override {
    return LocalProcesses{pty->Pid(), pty->ForegroundGroup()};
  }
  // Not one of the overrides: Start reaches it through the concrete type and keeps it in
  // `exitCode` for the reader.
  int Wait() { return pty->Wait(); }

 private:
  std::unique_ptr<platform::Pty> pty;
};

// The last row worth copying: the last with text, or the cursor's when that is lower.
std::uint64_t lastUsedLine(const Screen& screen) {
  const std::uint64_t cursorLine = screen.FirstLine() + screen.Lines().Size() + screen.cursor.row;
  std::uint64_t last = screen.EndLine() - 1;
  std::vector<Cell> row(static_cast<size_t>(screen.Cols()));
  for (; last > cursorLine; --last) {
    screen.CopyLine(last, row.data());
    if (!RowText(row.data(), 0, screen.Cols()).empty()) {
      break;
    }
  }
  return last;
}

// Plain text as a terminal takes it: every line feed returns to the first column too.
std::string asTerminalText(std::string_view text) {
  std::string out;
  // Leaves room for one added carriage return per 32 bytes; text with shorter lines just grows the
  // string.
  out.reserve(text.size() + text.size() / 32);
  for (char c : text) {
    if (c == '\n') {
      out += '\r';
    }
    out += c;
  }
  return out;
}

}  // namespace

std::expected<std::vector<std::string>, std::string> DefaultShell() {
  const char* shell = std::getenv("SHELL");
  // A string_view must not be built from a null pointer, so an unset SHELL becomes an empty name
  // here.
  for (std::string_view name : {std::string_view(shell != nullptr ? shell : ""),
                                std::string_view("bash"), std::string_view("sh")}) {
    if (auto path = platform::FindOnPath(name)) {
      return std::vector<std::string>{*path};
    }
  }
  return std::unexpected("terminal: no shell found");
}

// A supplied connection is started at once with the size in the options. A local program waits for
// the caller's Start, so that it can begin at its laid out size.
std::expected<std::unique_ptr<View>, std::string> View::New(Options options) {
  if (!options.connection && options.command.empty()) {
    auto shell = DefaultShell();
    if (!shell) {
      return std::unexpected(shell.error());
    }
    options.command = std::move(*shell);
  }
  // The constructor is private, which rules out make_unique.
  std::unique_ptr<View> view(new View(std::move(options)));
  if (view->conn) {
    view->Start(view->options.cols, view->options.rows);
  }
  return view;
}

// `o` is moved from first, so the later initializers read the member `options`. That works because
// the class declares `options` before `conn` and `engine`. No thread runs yet, so the engine is
// fed without a lock.
View::View(Options o)
    : options(std::move(o)),
      conn(options.connection),
      engine(std::max(options.cols, 1), std::max(options.rows, 1), options.historyLines) {
  if (!options.preface.empty()) {
    // The added line feed puts the program's first output on a line of its own, below the preface.
    engine.Feed(asTerminalText(options.preface + "\n"));
    ++contentGeneration;
  }
}

// Both threads use `this`, and destroying a std::thread that is still joinable ends the process,
// so they are joined before any member goes.
View::~View() {
  Close();
}

bool View::Started() const {
  std::lock_guard lock(lifeMu);
  return started;
}

// The first call starts the stream and the threads, later ones only resize, and after Close it
// does nothing. Sizes below 1 are raised to 1.
void View::Start(int cols, int rows) {
  cols = std::max(cols, 1);
  rows = std::max(rows, 1);
  std::unique_lock life(lifeMu);
  if (closed) {
    return;
  }
  if (started) {
    life.unlock();
    {
      std::lock_guard lock(mu);
      engine.Resize(cols, rows);
      // A resize can move the selected text just as output can.
      if (selection) {
        endSelectionOverChangedText();
      }
      ++generation;
      ++contentGeneration;
    }
    // The engine is resized at once, but the stream's resize goes through the input queue, so it
    // stays in order with keys typed before it.
    queue({.kind = Input::Kind::Resize, .a = cols, .b = rows});
    return;
  }
  started = true;
  {
    std::lock_guard lock(mu);
    engine.Resize(cols, rows);
    ++contentGeneration;
  }
  if (!conn) {
    platform::PtyCommand command{options.command,
                                 options.workingDir,
                                 {"TERM=xterm-256color", "COLORTERM=truecolor"},
                                 cols,
                                 rows};
    auto pty = platform::Pty::Start(command);
    if (!pty) {
      // A failed start counts as closed: later calls of Start return early and Processes reports
      // nothing. The error text is fed to the engine so that the user sees it, and `lifeMu` is
      // released first because onExit may ask for Started. On this path onExit runs on the thread
      // that called Start.
      closed = true;
      life.unlock();
      {
        std::lock_guard lock(mu);
        engine.Feed(pty.error());
        ++generation;
        ++contentGeneration;
      }
      wake();
      if (options.onExit) {
        options.onExit(-1);
      }
      return;
    }
    auto local = std::make_shared<PtyConnection>(std::move(*pty));
    // The lambda shares ownership of the connection, so it can still wait for the exit code after
    // the stream has ended.
    exitCode = [local] { return local->Wait(); };
    conn = local;
  } else {
    conn->Resize(cols, rows);
  }
  // The threads come last because they read `conn` and `exitCode` without a lock; both must be set
  // by now and stay as they are.
  reader = std::thread([this] { readLoop(); });
  writer = std::thread([this] { inputLoop(); });
}

std::optional<LocalProcesses> View::Processes() const {
  std::shared_ptr<Connection> stream;
  {
    std::lock_guard life(lifeMu);
    if (closed) {
      return std::nullopt;
    }
    // The shared pointer keeps the connection alive for the call below, which runs after the lock
    // is released.
    stream = conn;
  }
  return stream ? stream->Processes() : std::nullopt;
}

// Moving the thread handles out under the lock makes a second or concurrent call find nothing to
// join. The joins happen without `lifeMu`, since a callback still running may need it. Must not be
// called from a callback on the reader or input thread: a thread cannot join itself.
void View::Close() {
  std::thread readerThread;
  std::thread writerThread;
  std::shared_ptr<Connection> stream;
  {
    std::lock_guard life(lifeMu);
    closed = true;
    readerThread = std::move(reader);
    writerThread = std::move(writer);
    stream = conn;
  }
  {
    std::lock_guard lock(inputMu);
    // Set under `inputMu` so that the writer cannot miss it between checking its condition and
    // going to sleep. Input still queued is dropped.
    stopping = true;
  }
  inputReady.notify_all();
  // Closing the stream first frees a writer blocked on a full pipe and ends the reader, which
  // reports the exit.
  if (stream && readerThread.joinable()) {
    stream->Close();
  }
  if (writerThread.joinable()) {
    writerThread.join();
  }
  if (readerThread.joinable()) {
    readerThread.join();
  }
}

// Reads until the stream fails or returns 0 bytes. What the engine produced is collected under
// `mu` and acted on after the lock is released, because the callbacks may call methods that take
// `mu`, which is not recursive.
void View::readLoop() {
  std::string buffer(kReadChunk, '\0');
  for (;;) {
    auto n = conn->Read(buffer.data(), buffer.size());
    if (!n || *n == 0) {
      break;
    }
    std::string replies;
    std::optional<std::string> title;
    std::optional<ReportedDir> dir;
    int cols = 0;
    {
      std::lock_guard lock(mu);
      const Screen& screen = engine.View();
      cols = screen.Cols();
      // Dropped plus kept lines counts what has entered the history so far. The size alone would
      // stand still once a full history drops a line for each one it gains.
      std::uint64_t endBefore = screen.Lines().Dropped() + screen.Lines().Size();
      engine.Feed(std::string_view(buffer.data(), *n));
      if (selection) {
        endSelectionOverChangedText();
      }
      if (scrollOffset > 0) {
        // Keep what the user scrolled back to in place while output arrives.
        std::uint64_t added = screen.Lines().Dropped() + screen.Lines().Size() - endBefore;
        // Scrolled back 10 lines, with 3 more entering the history, the offset becomes 13 and the
        // same text stays in view. At the history's size it stops, and the oldest lines slip away.
        // An offset of 0 is left alone, so the view follows the output.
        scrollOffset =
            static_cast<int>(std::min<std::uint64_t>(scrollOffset + added, screen.Lines().Size()));
      }
      replies = engine.TakeReplies();
      title = engine.TakeTitle();
      dir = engine.TakeReportedDir();
      ++generation;
      ++contentGeneration;
    }
    if (options.onOutput) {
      options.onOutput(std::string_view(buffer.data(), *n), cols);
    }
    if (!replies.empty()) {
      queue({.kind = Input::Kind::Bytes, .bytes = std::move(replies)});
    }
    if (title && options.onTitle) {
      options.onTitle(*title);
    }
    if (dir && options.onDirReported) {
      options.onDirReported(*dir);
    }
    wake();
  }
  {
    std::lock_guard lock(inputMu);
    stopping = true;  // keys typed into an ended terminal reach nothing
  }
  inputReady.notify_all();
  // A supplied connection has no `exitCode` and reports 0. For a local program this waits for it,
  // after the input thread has been told to stop.
  int code = exitCode ? exitCode() : 0;
  wake();
  if (options.onExit) {
    options.onExit(code);
  }
}

// Takes one input at a time and holds no lock while calling onKey or writing, so a blocked write
// stops neither the UI from queueing nor the reader from draining output.
void View::inputLoop() {
  for (;;) {
    Input in;
    {
      std::unique_lock lock(inputMu);
      inputReady.wait(lock, [&] { return stopping || !inputs.empty(); });
      // Checked before the queue, so stopping wins over input still waiting.
      if (stopping) {
        return;
      }
      in = std::move(inputs.front());
      inputs.pop_front();
    }
    if (in.kind == Input::Kind::Resize) {
      conn->Resize(in.a, in.b);
      continue;
    }
    if (options.onKey) {
      // A character is offered as kCharKey plus its code point: 'c', 0x63, becomes 0x10063. Text,
      // pastes and mouse input get 0 and are not offered to onKey.
      int code = in.kind == Input::Kind::Key    ? static_cast<int>(in.key)
                 : in.kind == Input::Kind::Char ? kCharKey + static_cast<int>(in.ch)
                                                : 0;
      if (code != 0 && options.onKey(in.mods, code)) {
        continue;
      }
    }
    std::string bytes = encode(in);
    if (!bytes.empty() && !conn->Write(bytes)) {
      return;  // the stream ended; the reader reports it
    }
  }
}

// Runs when the input is about to be written, not when it was queued, so it follows the modes the
// program has set by then. Takes `mu` because the reader changes the engine; ready bytes need no
// engine and skip the lock.
std::string View::encode(const Input& in) {
  if (in.kind == Input::Kind::Bytes) {
    return in.bytes;
  }
  std::lock_guard lock(mu);
  switch (in.kind) {
    case Input::Kind::Key:
      return engine.EncodeKey(in.key, in.mods);
    case Input::Kind::Char:
      return engine.EncodeChar(in.ch, in.mods);
    case Input::Kind::Paste:
      return engine.EncodePaste(in.bytes);
    case Input::Kind::Mouse:
      return engine.EncodeMouse(in.a, in.pressed, in.b, in.c, in.mods);
    case Input::Kind::MouseMove:
      return engine.EncodeMouseMove(in.b, in.c, in.mods);
    default:
      return {};
  }
}

// Input that arrives after the stream has ended or Close has begun is dropped without notice.
void View::queue(Input input) {
  {
    std::lock_guard lock(inputMu);
    if (stopping) {
      return;
    }
    inputs.push_back(std::move(input));
  }
  inputReady.notify_one();
}

void View::wake() {
  std::shared_ptr<FrameWaker> w;
  {
    std::lock_guard lock(mu);
    // Copied so that Wake runs without `mu` and the waker outlives a SetWaker in between.
    w = waker;
  }
  if (w) {
    w->Wake();
  }
}

void View::SetWaker(std::shared_ptr<FrameWaker> w) {
  std::lock_guard lock(mu);
  waker = std::move(w);
}

std::string View::ScreenText() const {
  std::lock_guard lock(mu);
  const Grid& grid = engine.View().Active();
  std::string text;
  for (int r = 0; r < grid.Rows(); ++r) {
    text += RowText(grid.Row(r), 0, grid.Cols());
    text += '\n';
  }
  // Cuts the line feeds of blank rows at the bottom. On a blank screen the search gives npos, and
  // npos + 1 wraps to 0, which erases everything.
  text.erase(text.find_last_not_of('\n') + 1);
  return text;
}

std::pair<std::string, int> View::TextBeforeCursor() const {
  std::lock_guard lock(mu);
  const Screen& screen = engine.View();
  const Grid& grid = screen.Active();
  const int row = std::clamp(screen.cursor.row, 0, grid.Rows() - 1);
  // May equal the column count, since it is used as the exclusive end of the text.
  const int col = std::clamp(screen.cursor.col, 0, grid.Cols());
  return {RowText(grid.Row(row), 0, col), col};
}

std::string View::Transcript() const {
  std::lock_guard lock(mu);
  const Screen& screen = engine.View();
  return TextBetween(screen, {screen.FirstLine(), 0}, {lastUsedLine(screen), screen.Cols()});
}

std::uint64_t View::Generation() const {
  std::lock_guard lock(mu);
  return generation;
}

std::uint64_t View::ContentGeneration() const {
  std::lock_guard lock(mu);
  return contentGeneration;
}

// Copies the view under a single lock, so cells, cursor and generation belong together. A caller
// that keeps `gen` can compare it with Generation to see whether to draw again.
Snapshot View::Take(std::uint64_t* gen) const {
  std::lock_guard lock(mu);
  const Screen& screen = engine.View();
  Snapshot s;
  s.cols = screen.Cols();
  s.rows = screen.Rows();
  s.cells.resize(static_cast<size_t>(s.cols) * s.rows);
  std::uint64_t live = screen.FirstLine() + screen.Lines().Size();
  s.firstLine = live - std::min<std::uint64_t>(scrollOffset, screen.Lines().Size());
  for (int r = 0; r < s.rows; ++r) {
    screen.CopyLine(s.firstLine + r, &s.cells[static_cast<size_t>(r) * s.cols]);
  }
  s.cursor = screen.cursor;
  s.cursorLine = live + screen.cursor.row;
  s.cursorRequest = engine.CursorRequest();
  s.reverse = engine.ReverseVideo();
  s.historySize = screen.Lines().Size();
  s.scrollOffset = static_cast<int>(live - s.firstLine);
  s.alternate = screen.AlternateActive();
  if (gen != nullptr) {
    *gen = generation;
  }
  return s;
}

void View::SendKey(Key key, unsigned mods) {
  queue({.kind = Input::Kind::Key, .key = key, .mods = mods});
}

void View::SendChar(char32_t c, unsigned mods) {
  queue({.kind = Input::Kind::Char, .ch = c, .mods = mods});
}

// Goes to the stream as it is, without onKey or the engine's encoding; Paste differs in that the
// engine encodes it.
void View::SendText(std::string text) {
  queue({.kind = Input::Kind::Bytes, .bytes = std::move(text)});
}

void View::Paste(std::string text) {
  queue({.kind = Input::Kind::Paste, .bytes = std::move(text)});
}

void View::SendMouse(int button, bool pressed, int row, int col, unsigned mods) {
  // encode reads `a`, `b` and `c` in this same order; a resize uses `a` and `b` for columns and
  // rows.
  queue({.kind = Input::Kind::Mouse,
         .mods = mods,
         .a = button,
         .b = row,
         .c = col,
         .pressed = pressed});
}

void View::SendMouseMove(int row, int col, unsigned mods) {
  queue({.kind = Input::Kind::MouseMove, .mods = mods, .b = row, .c = col});
}

MouseMode View::Mouse() const {
  std::lock_guard lock(mu);
  return engine.Mouse();
}

bool View::AlternateScreen() const {
  std::lock_guard lock(mu);
  return engine.View().AlternateActive();
}

std::uint64_t View::Bells() const {
  std::lock_guard lock(mu);
  return engine.Bells();
}

int View::ScrollOffset() const {
  std::lock_guard lock(mu);
  return scrollOffset;
}

// Positive moves back into the history, negative towards the live screen; the offset stays between
// 0 and the history's size.
void View::ScrollBy(int lines) {
  std::lock_guard lock(mu);
  int most = static_cast<int>(engine.View().Lines().Size());
  scrollOffset = std::clamp(scrollOffset + lines, 0, most);
  ++generation;
}

void View::ScrollToBottom() {
  std::lock_guard lock(mu);
  if (scrollOffset != 0) {
    scrollOffset = 0;
    ++generation;
  }
}

void View::ScrollToShow(std::uint64_t line) {
  std::lock_guard lock(mu);
  const Screen& screen = engine.View();
  const std::uint64_t live = screen.FirstLine() + screen.Lines().Size();
  const std::uint64_t top = live - std::min<std::uint64_t>(scrollOffset, screen.Lines().Size());
  if (line >= top && line < top + static_cast<std::uint64_t>(screen.Rows())) {
    return;
  }
  const auto wanted =
      static_cast<std::int64_t>(live) - static_cast<std::int64_t>(line) + screen.Rows() / 3;
  scrollOffset = static_cast<int>(
      std::clamp<std::int64_t>(wanted, 0, static_cast<std::int64_t>(screen.Lines().Size())));
  ++generation;
}

void View::ClearScrollback() {
  std::lock_guard lock(mu);
  engine.ClearScrollback();
  scrollOffset = 0;
  selection.reset();
  engine.View().StopWatchingChanges();
  ++generation;
  ++contentGeneration;
}

void View::Select(SelectionPoint anchor, SelectionPoint head) {
  std::lock_guard lock(mu);
  setSelection(anchor, head);
}

void View::ClearSelection() {
  std::lock_guard lock(mu);
  if (selection) {
    selection.reset();
    engine.View().StopWatchingChanges();
    ++generation;
  }
}

// The caller holds `mu`. The points are kept in the order given, and readers sort them. Watching
// starts here so that output from now on can be checked against the selection.
void View::setSelection(SelectionPoint anchor, SelectionPoint head) {
  selection = {anchor, head};
  engine.View().WatchChanges();
  ++generation;
}

// A selection shows and copies the text it was made over, so it ends once output overwrites,
// clears or moves that text, or the history lets it go; text scrolling into the history keeps
// it.
void View::endSelectionOverChangedText() {
  Screen& screen = engine.View();
  // The caller holds `mu` and has checked that there is a selection. These are references into it,
  // so they must not be used after the reset below.
  auto [from, to] = std::minmax(selection->first, selection->second);
  const std::optional<Span> changed = screen.TakeChanges();
  if (from.line < screen.FirstLine() || (changed && changed->Overlaps({from, to}))) {
    selection.reset();
    screen.StopWatchingChanges();
  }
}

bool View::HasSelection() const {
  std::lock_guard lock(mu);
  // A click without a drag leaves two equal points: Selection returns them, but nothing counts as
  // selected.
  return selection && selection->first != selection->second;
}

std::optional<std::pair<SelectionPoint, SelectionPoint>> View::Selection() const {
  std::lock_guard lock(mu);
  return selection;
}

std::string View::SelectedText() const {
  std::lock_guard lock(mu);
  if (!selection) {
    return {};
  }
  auto [from, to] = std::minmax(selection->first, selection->second);
  return TextBetween(engine.View(), from, to);
}

void View::SelectWord(SelectionPoint p) {
  std::lock_guard lock(mu);
  Span word = WordAt(engine.View(), p);
  setSelection(word.from, word.to);
}

void View::SelectLine(std::uint64_t line) {
  std::lock_guard lock(mu);
  Span whole = LineSpan(engine.View(), line);
  setSelection(whole.from, whole.to);
}

void View::SelectAll() {
  std::lock_guard lock(mu);
  const Screen& screen = engine.View();
  // The end column is one past the last, as the end of a span is exclusive.
  setSelection({screen.FirstLine(), 0}, {lastUsedLine(screen), screen.Cols()});
}

std::optional<Link> View::LinkAt(SelectionPoint p) const {
  std::lock_guard lock(mu);
  // Qualified because the member of the same name hides the free function. The lambda reads the
  // engine directly, as `mu` is already held.
  return terminal::LinkAt(engine.View(), p,
                          [this](std::uint16_t id) { return engine.LinkTarget(id); });
}

std::vector<Span> View::Find(std::string_view text, bool matchCase) const {
  // Decoded before locking, to keep the reader waiting no longer than the search itself takes.
  std::u32string needle = DecodeUtf8(text);
  std::lock_guard lock(mu);
  return FindAll(engine.View(), needle, matchCase);
}

}  // namespace corvane::toolkit::terminal
