#include "toolkit/terminal/engine.h"

#include <vterm.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <span>
#include <utility>

#include "toolkit/terminal/cluster.h"
#include "toolkit/terminal/links.h"
#include "toolkit/terminal/sgr.h"
#include "toolkit/utf8.h"

namespace corvane::toolkit::terminal {
namespace {

constexpr size_t kMostLinks = 0xFFFF;
// What a full reset ends in xterm and libvterm 0.1.4 leaves as it was: mouse reports and their
// encodings, the alternate screen (left without putting a cursor back) and reverse video.
constexpr std::string_view kForgottenByReset =
    "\x1b[?1000l\x1b[?1005l\x1b[?1006l\x1b[?1015l\x1b[?1047l\x1b[?5l";
// Shorter runs of plain text go through the parser: writing them directly saves less than it
// costs to check that it may.
constexpr size_t kShortestShortcut = 16;

bool plainAscii(char c) {
  return c >= 0x20 && c < 0x7F;
}

// Characters written directly beside plain ASCII: three-byte UTF-8 characters that the parser
// always puts two cells wide and never joins to the character before (CJK ideographs and
// punctuation, Hangul syllables, full-width forms). A test checks every one against libvterm.
bool wideDirect(char32_t c) {
  const bool combining = (c >= 0x302A && c <= 0x302F) || c == 0x3099 || c == 0x309A;
  return (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F && !combining) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE6F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6);
}

// A character that may be written directly, starting at `at`: its bytes (1 for printable ASCII,
// 3 for a wide one) and the character; no bytes for anything else.
struct DirectUnit {
  size_t bytes = 0;
  char32_t ch = 0;
};

DirectUnit directUnit(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (plainAscii(static_cast<char>(lead))) {
    return {1, lead};
  }
  if ((lead & 0xF0) != 0xE0 || at + 2 >= text.size()) {
    return {};
  }
  const auto second = static_cast<unsigned char>(text[at + 1]);
  const auto third = static_cast<unsigned char>(text[at + 2]);
  if ((second & 0xC0) != 0x80 || (third & 0xC0) != 0x80) {
    return {};
  }
  const char32_t c = (static_cast<char32_t>(lead & 0x0F) << 12) |
                     (static_cast<char32_t>(second & 0x3F) << 6) | (third & 0x3F);
  return wideDirect(c) ? DirectUnit{3, c} : DirectUnit{};
}

int cellsOf(DirectUnit unit) {
  return unit.bytes == 1 ? 1 : 2;
}

// The first run of at least kShortestShortcut bytes of directly written characters at or after
// `from`, as its start and end; npos when there is none.
std::pair<size_t, size_t> findDirectRun(std::string_view bytes, size_t from) {
  while (from < bytes.size()) {
    while (from < bytes.size() && directUnit(bytes, from).bytes == 0) {
      ++from;
    }
    size_t end = from;
    while (end < bytes.size()) {
      if (plainAscii(bytes[end])) {
        ++end;
        continue;
      }
      const size_t step = directUnit(bytes, end).bytes;
      if (step == 0) {
        break;
      }
      end += step;
    }
    if (end - from >= kShortestShortcut) {
      return {from, end};
    }
    from = end;
  }
  return {std::string_view::npos, std::string_view::npos};
}

CellColor fromVterm(const VTermColor& c) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) {
    return kDefaultColor;
  }
  if (VTERM_COLOR_IS_INDEXED(&c)) {
    return IndexedColor(c.indexed.idx);
  }
  return RgbColor(c.rgb.red, c.rgb.green, c.rgb.blue);
}

void setFlag(std::uint8_t& attrs, std::uint8_t flag, bool on) {
  attrs = on ? attrs | flag : attrs & ~flag;
}

VTermModifier vtermMods(unsigned mods) {
  int m = VTERM_MOD_NONE;
  m |= (mods & mod::Shift) ? VTERM_MOD_SHIFT : 0;
  m |= (mods & mod::Alt) ? VTERM_MOD_ALT : 0;
  m |= (mods & mod::Ctrl) ? VTERM_MOD_CTRL : 0;
  return static_cast<VTermModifier>(m);
}

// The standard replies: primary and secondary device attributes ("CSI ? … c", "CSI > … c"),
// cursor position ("CSI … R") and status ("CSI 0 n"). Anything else the state machine would
// answer is dropped, so no request makes the terminal type text back at the host.
bool allowedReply(std::string_view seq) {
  if (seq.size() < 3 || seq[0] != '\x1b' || seq[1] != '[') {
    return false;
  }
  std::string_view body = seq.substr(2, seq.size() - 3);
  char final = seq.back();
  if (!body.empty() && (body[0] == '?' || body[0] == '>')) {
    body.remove_prefix(1);
  }
  bool numeric = std::all_of(body.begin(), body.end(),
                             [](char c) { return (c >= '0' && c <= '9') || c == ';'; });
  return numeric && (final == 'c' || final == 'R' || final == 'n');
}

std::string filterReplies(std::string_view out) {
  std::string kept;
  size_t start = 0;
  while (start < out.size()) {
    size_t next = out.find('\x1b', start + 1);
    std::string_view seq =
        out.substr(start, next == std::string_view::npos ? out.npos : next - start);
    if (allowedReply(seq)) {
      kept.append(seq);
    }
    if (next == std::string_view::npos) {
      break;
    }
    start = next;
  }
  return kept;
}

bool bidiControl(char32_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
         c == 0x200F || c == 0x061C;
}

// How many bytes at the end start a UTF-8 character that is not complete yet.
size_t unfinishedUtf8(std::string_view bytes) {
  for (size_t back = 1; back <= std::min<size_t>(3, bytes.size()); ++back) {
    auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((byte & 0xC0) == 0x80) {
      continue;
    }
    int length = (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 1;
    return static_cast<size_t>(length) > back ? back : 0;
  }
  return 0;
}

// How many bytes at the end are a string sequence (OSC, DCS) still to be ended, or an escape
// that may start or end one: libvterm loses the start of a string that reaches it in two
// writes. A string longer than a read or two goes on as it is.
size_t unfinishedString(std::string_view bytes) {
  constexpr size_t kLongestKept = 8192;
  const bool escapeAtEnd = !bytes.empty() && bytes.back() == '\x1b';
  const std::string_view before = escapeAtEnd ? bytes.substr(0, bytes.size() - 1) : bytes;
  const size_t start = before.rfind('\x1b');
  const bool stringOpen = start != std::string_view::npos && start + 1 < before.size() &&
                          (before[start + 1] == ']' || before[start + 1] == 'P') &&
                          before.find_first_of("\x07\x18\x1a", start) == std::string_view::npos;
  if (stringOpen && bytes.size() - start <= kLongestKept) {
    return bytes.size() - start;
  }
  return escapeAtEnd ? 1 : 0;
}

// How many bytes at the end are an escape or control sequence still to be ended. A resize between
// two reads writes sequences of its own into the parser, which would cut the program's in two
// and print its rest as text.
size_t unfinishedSequence(std::string_view bytes) {
  constexpr size_t kLongestKept = 64;
  const size_t from = bytes.size() - std::min(bytes.size(), kLongestKept);
  const size_t found = bytes.substr(from).rfind('\x1b');
  if (found == std::string_view::npos) {
    return 0;
  }
  const size_t start = from + found;
  bool csi = false;
  for (size_t i = start + 1; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x18 || c == 0x1A) {
      return 0;  // cancelled
    }
    if (c < 0x20 || c >= 0x7F) {
      continue;  // run or ignored inside the sequence
    }
    if (!csi && c == '[') {
      csi = true;
    } else if ((!csi && (c == ']' || c == 'P')) || c >= (csi ? 0x40 : 0x30)) {
      return 0;  // a string (held back on its own) or the final byte
    }
  }
  return bytes.size() - start;
}

}  // namespace

std::string CleanTitle(std::string_view raw) {
  std::string out;
  ForEachCodepoint(raw, [&](char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || bidiControl(c)) {
      return;
    }
    AppendUtf8(out, c);
  });
  return out;
}

struct Engine::Callbacks {
  static Engine& self(void* user) { return *static_cast<Engine*>(user); }

  static int putglyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
    Engine& e = self(user);
    char32_t ch = info->chars[0];
    if (ch != 0 && info->chars[1] != 0) {
      size_t n = 1;
      while (n < VTERM_MAX_CHARS_PER_CELL && info->chars[n] != 0) {
        ++n;
      }
      ch = InternCluster(std::u32string_view(reinterpret_cast<const char32_t*>(info->chars), n));
    }
    const int width = std::max(info->width, 1);
    ++e.glyphsPut;
    e.noteWrap(pos.row, pos.col);
    e.screen.Put(pos.row, pos.col, ch, width, e.pen);
    e.lastPut = {ch, pos.row, pos.col, width};
    e.cursorAfterLastPut = true;
    return 1;
  }
  static int movecursor(VTermPos pos, VTermPos, int visible, void* user) {
    Engine& e = self(user);
    if (pos.row != e.lastPut.row || pos.col != e.lastPut.cursorCol(e.screen.Cols())) {
      e.cursorAfterLastPut = false;  // moved by the program: what comes next does not wrap
    }
    e.screen.cursor.row = pos.row;
    e.screen.cursor.col = pos.col;
    e.screen.cursor.visible = visible != 0;
    return 1;
  }
  static int scrollrect(VTermRect rect, int downward, int rightward, void* user) {
    Engine& e = self(user);
    ++e.cellsMoved;
    if (rightward != 0 || rect.start_col != 0 || rect.end_col != e.screen.Cols()) {
      return 0;  // libvterm falls back to moverect and erase
    }
    e.screen.Scroll(rect.start_row, rect.end_row, downward, e.pen);
    if (e.lastPut.row >= rect.start_row && e.lastPut.row < rect.end_row) {
      e.lastPut.row -= downward;
    }
    return 1;
  }
  static int moverect(VTermRect dest, VTermRect src, void* user) {
    ++self(user).cellsMoved;
    self(user).screen.Move(dest.start_row, dest.start_col, src.start_row, src.start_col,
                           src.end_row - src.start_row, src.end_col - src.start_col);
    return 1;
  }
  static int erase(VTermRect rect, int, void* user) {
    Engine& e = self(user);
    ++e.cellsMoved;
    e.screen.Erase(rect.start_row, rect.end_row, rect.start_col, rect.end_col, e.pen);
    return 1;
  }
  static int initpen(void* user) {
    Engine& e = self(user);
    e.pen = Pen{};
    e.pen.link = e.link;  // a hyperlink outlasts the colours
    e.sequences.SetPenExtras(false);
    // libvterm asks for a new pen only when it resets: the keys reset with it.
    e.otherKeys = 0;
    e.primaryOtherKeys.reset();
    return 1;
  }
  static int setpenattr(VTermAttr attr, VTermValue* val, void* user) {
    Pen& p = self(user).pen;
    switch (attr) {
      case VTERM_ATTR_BOLD:
        setFlag(p.attrs, attr::Bold, val->boolean);
        break;
      case VTERM_ATTR_ITALIC:
        setFlag(p.attrs, attr::Italic, val->boolean);
        break;
      case VTERM_ATTR_UNDERLINE:
        // Also when a saved cursor is put back: the styles libvterm knows, by their numbers.
        setFlag(p.attrs, attr::Underline, val->number != 0);
        p.underline = val->number == VTERM_UNDERLINE_DOUBLE  ? UnderlineStyle::Double
                      : val->number == VTERM_UNDERLINE_CURLY ? UnderlineStyle::Curly
                                                             : UnderlineStyle::Single;
        break;
      case VTERM_ATTR_REVERSE:
        setFlag(p.attrs, attr::Inverse, val->boolean);
        break;
      case VTERM_ATTR_STRIKE:
        setFlag(p.attrs, attr::Strike, val->boolean);
        break;
      case VTERM_ATTR_FOREGROUND:
        p.fg = fromVterm(val->color);
        break;
      case VTERM_ATTR_BACKGROUND:
        p.bg = fromVterm(val->color);
        break;
      default:
        break;
    }
    return 1;
  }
  static int settermprop(VTermProp prop, VTermValue* val, void* user) {
    Engine& e = self(user);
    switch (prop) {
      case VTERM_PROP_TITLE:
        e.title = CleanTitle(val->string != nullptr ? val->string : "");
        break;
      case VTERM_PROP_ALTSCREEN:
        e.screen.UseAlternate(val->boolean != 0);
        e.keysFollowScreen(val->boolean != 0);
        break;
      case VTERM_PROP_CURSORVISIBLE:
        e.screen.cursor.visible = val->boolean != 0;
        break;
      case VTERM_PROP_REVERSE:
        e.reverse = val->boolean != 0;
        break;
      case VTERM_PROP_MOUSE:
        e.mouse = static_cast<MouseMode>(val->number);
        break;
      default:
        break;
    }
    return 1;
  }
  static int resize(int rows, int cols, VTermPos* delta, void* user) {
    Engine& e = self(user);
    auto [down, right] = e.screen.Resize(cols, rows, e.screen.cursor.row, e.screen.cursor.col);
    delta->row += down;
    delta->col += right;
    e.cursorAfterLastPut = false;
    return 1;
  }
  static int bell(void* user) {
    ++self(user).bells;
    return 1;
  }
  static void output(const char* s, size_t len, void* user) { self(user).output.append(s, len); }
  static int osc(const char* command, size_t length, void* user) {
    std::string_view text(command, length);
    if (auto dir = DirFromOsc(text)) {
      self(user).reportedDir = std::move(dir);
      return 1;
    }
    if (!text.starts_with("8;")) {
      return 0;
    }
    self(user).hyperlink(text.substr(2));
    return 1;
  }
  static int csi(const char* leader, const long args[], int argcount, const char*, char command,
                 void* user) {
    const std::span<const long> given(args, static_cast<size_t>(std::max(argcount, 0)));
    const char first = leader != nullptr ? leader[0] : '\0';
    return ApplyOtherKeysRequest(self(user).otherKeys, first, given, command) ? 1 : 0;
  }

  static constexpr VTermParserCallbacks fallbacks = {
      .text = nullptr,
      .control = nullptr,
      .escape = nullptr,
      .csi = csi,
      .osc = osc,
      .dcs = nullptr,
      .resize = nullptr,
  };

  static constexpr VTermStateCallbacks table = {
      .putglyph = putglyph,
      .movecursor = movecursor,
      .scrollrect = scrollrect,
      .moverect = moverect,
      .erase = erase,
      .initpen = initpen,
      .setpenattr = setpenattr,
      .settermprop = settermprop,
      .bell = bell,
      .resize = resize,
      .setlineinfo = nullptr,
  };
};

Engine::Engine(int cols, int rows, size_t historyLines, PlainRuns plainRuns)
    : vt(vterm_new(rows, cols)),
      state(vterm_obtain_state(vt)),
      screen(cols, rows, historyLines),
      plainRuns(plainRuns) {
  vterm_set_utf8(vt, 1);
  vterm_output_set_callback(vt, &Callbacks::output, this);
  vterm_state_set_callbacks(state, &Callbacks::table, this);
  vterm_state_set_unrecognised_fallbacks(state, &Callbacks::fallbacks, this);
  vterm_state_set_bold_highbright(state, 1);
  vterm_state_reset(state, 1);
}

Engine::~Engine() {
  vterm_free(vt);
}

void Engine::Feed(std::string_view bytes) {
  // libvterm loses a character whose UTF-8 bytes arrive in two writes after some sequences, so
  // an unfinished character waits for the rest of its bytes.
  if (!partial.empty()) {
    partial.append(bytes);
    std::string joined = std::exchange(partial, {});
    feedComplete(joined);
  } else {
    feedComplete(bytes);
  }
}

void Engine::feedComplete(std::string_view bytes) {
  size_t keep =
      std::max({unfinishedUtf8(bytes), unfinishedString(bytes), unfinishedSequence(bytes)});
  partial.assign(bytes.substr(bytes.size() - keep));
  bytes.remove_suffix(keep);
  parseWithShortcut(bytes);
  if (!output.empty()) {
    replies += filterReplies(takeOutput());
  }
}

void Engine::write(std::string_view bytes) {
  vterm_input_write(vt, bytes.data(), bytes.size());
}

// The watch follows `bytes` up to `until`, ahead of the parser. A repeat sequence it meets is
// cancelled before its final byte and carried out here: libvterm's own runs forever when it has
// no character to repeat. A saved cursor libvterm puts back may lie outside a screen made
// smaller since (libvterm would then write past its own rows): it is brought onto the screen.
// Leaving the alternate screen, libvterm puts back the cursor it saved on entering; when the
// primary screen was rewrapped meanwhile, the cursor goes where its character now is. Modes set
// several at once are set one by one, and a sequence libvterm must not see is cancelled where
// the watch says and its rest dropped.
void Engine::watchUpTo(std::string_view bytes, size_t until, Progress& at) {
  while (at.watched < until) {
    const size_t stop = sequences.Watch(bytes.substr(at.watched, until - at.watched));
    if (stop == std::string_view::npos) {
      at.watched = until;
      at.written = sequences.Dropping() ? until : at.written;
      return;
    }
    const size_t here = at.watched + stop;
    switch (sequences.StoppedAt()) {
      case SequenceWatch::Stop::Repeat:
        cancelBefore(bytes, here, at);
        repeatLastGlyph(sequences.RepeatCount());
        break;
      case SequenceWatch::Stop::SplitModes:
        cancelBefore(bytes, here, at);
        setModesOneByOne();
        break;
      case SequenceWatch::Stop::Cancel:
        cancelBefore(bytes, here, at);
        break;
      case SequenceWatch::Stop::CursorRestored:
        writeRestoringCursor(bytes.substr(at.written, here + 1 - at.written));
        break;
      case SequenceWatch::Stop::Reset:
        write(bytes.substr(at.written, here + 1 - at.written));
        write(kForgottenByReset);
        cursorRequest.reset();
        break;
      case SequenceWatch::Stop::Sgr:
        cancelBefore(bytes, here, at);
        applySgr();
        break;
      case SequenceWatch::Stop::CursorStyle:
        write(bytes.substr(at.written, here + 1 - at.written));
        requestCursor();
        break;
      case SequenceWatch::Stop::DroppedThrough:
        break;
      case SequenceWatch::Stop::DroppedBefore:
        at.watched = at.written = here;
        continue;
    }
    at.watched = at.written = here + 1;
  }
}

// Gives the parser what comes before `at` and cancels the sequence it is in.
void Engine::cancelBefore(std::string_view bytes, size_t here, const Progress& at) {
  write(bytes.substr(at.written, here - at.written));
  write("\x18");
}

void Engine::setModesOneByOne() {
  const SequenceWatch::ModeList list = sequences.SplitModes();
  for (int i = 0; i < list.count; ++i) {
    std::string one = "\x1b[";
    if (list.leader != 0) {
      one.push_back(static_cast<char>(list.leader));
    }
    one += std::to_string(list.modes[static_cast<size_t>(i)]);
    one.push_back(static_cast<char>(list.final));
    parseWithShortcut(one);
  }
}

void Engine::applySgr() {
  const SgrSplit split = SplitSgr(sequences.Parameters());
  if (!split.forwarded.empty()) {
    write("\x1b[" + split.forwarded + "m");
  }
  ApplySgr(split, pen);
  sequences.SetPenExtras(HasExtras(pen));
}

// DECSCUSR: 0 is the user's own cursor, 1..6 blinking and steady blocks, underlines and bars;
// xterm ignores the rest.
void Engine::requestCursor() {
  constexpr long kMostStyles = 6;
  const SequenceWatch::Params params = sequences.Parameters();
  const long style = params.count > 0 ? std::max(params.values[0], 0L) : 0;
  if (style == 0) {
    cursorRequest.reset();
  } else if (style <= kMostStyles) {
    constexpr CursorShape kShapes[] = {CursorShape::Block, CursorShape::Underline,
                                       CursorShape::Bar};
    cursorRequest = CursorLook{kShapes[(style - 1) / 2], style % 2 == 1};
  }
}

void Engine::writeRestoringCursor(std::string_view bytes) {
  const bool wasAlternate = screen.AlternateActive();
  write(bytes);
  if (wasAlternate && !screen.AlternateActive()) {
    restorePrimaryCursor();
  }
  keepCursorOnScreen();
}

void Engine::restorePrimaryCursor() {
  if (const std::optional<CursorState> cursor = screen.TakePrimaryCursor()) {
    placeCursor(cursor->row, cursor->col);
  }
}

void Engine::keepCursorOnScreen() {
  VTermPos pos;
  vterm_state_get_cursorpos(state, &pos);
  if (pos.row >= screen.Rows() || pos.col >= screen.Cols()) {
    placeCursor(std::min(pos.row, screen.Rows() - 1), std::min(pos.col, screen.Cols() - 1));
  }
}

void Engine::placeCursor(int row, int col) {
  write("\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H");
}

// Logs and builds print long runs of plain ASCII, and Chinese text long runs of wide
// characters, which the parser takes one glyph at a time. The first character of a run goes to
// the parser alone: when it prints as itself, where the cursor stood, with nothing shifted or
// inserted, the parser is between sequences and the characters after it land side by side. The
// row's rest but its last columns is then written here, the parser's cursor moved past it, and
// the run's last character is left to the parser, so that wrapping, a combining mark and the
// next run's check work as before. A run that begins inside a sequence is followed to the
// sequence's end, and the text after it searched again; a run inside a string stays with it, as
// libvterm loses the start of a string given to it in pieces.
void Engine::parseWithShortcut(std::string_view bytes) {
  Progress at;
  for (;;) {
    auto [start, end] = findDirectRun(bytes, at.watched);
    if (start == std::string_view::npos) {
      watchUpTo(bytes, bytes.size(), at);
      write(bytes.substr(at.written));
      return;
    }
    watchUpTo(bytes, start, at);
    if (plainRuns == PlainRuns::Parsed || sequences.InString()) {
      // A string ends only at a control character, which no run holds.
      watchUpTo(bytes, end, at);
      continue;
    }
    if (!sequences.BetweenSequences()) {
      // The run begins inside a sequence, as the parameters of a colour do: the text after
      // the sequence's end may still be a run of its own. A string is left to the next round.
      while (!sequences.BetweenSequences() && !sequences.InString() && at.watched < end) {
        watchUpTo(bytes, at.watched + 1, at);
      }
      continue;
    }
    write(bytes.substr(at.written, start - at.written));
    const DirectUnit first = directUnit(bytes, start);
    at.watched = at.written = start + first.bytes;
    std::optional<size_t> wrote =
        writeDirectRun(bytes.substr(start, end - start), first.bytes, first.ch);
    if (!wrote) {
      watchUpTo(bytes, end, at);
    } else {
      at.watched = at.written = start + first.bytes + *wrote;
    }
  }
}

// Gives the parser the run's first character, then writes as much of the rest as it may into
// the row; how many bytes after the first character it wrote, or nothing when the first showed
// that the run is not printed as itself here.
std::optional<size_t> Engine::writeDirectRun(std::string_view run, size_t firstBytes,
                                             char32_t firstChar) {
  const std::uint64_t glyphsBefore = glyphsPut;
  const std::uint64_t movedBefore = cellsMoved;
  const int firstWidth = cellsOf({firstBytes, firstChar});
  write(run.substr(0, firstBytes));
  const bool printedAsItself = glyphsPut == glyphsBefore + 1 && cellsMoved == movedBefore &&
                               lastPut.ch == firstChar && lastPut.width == firstWidth;
  if (!printedAsItself || !sequences.AllowsShortcut()) {
    return std::nullopt;
  }
  const CursorState cursor = screen.cursor;
  if (cursor.row != lastPut.row || cursor.col != lastPut.col + firstWidth) {
    return 0;  // at the right margin: the next character wraps, and is checked in its turn
  }
  const int cols = screen.Cols();
  int col = cursor.col;
  size_t at = firstBytes;
  Glyph last;
  // Each character written here leaves the next one room in the row: the parser puts that one
  // without wrapping, and sees a wrap after it as such. The run's last character is the
  // parser's too.
  while (at < run.size()) {
    if (plainAscii(run[at])) {
      size_t stretch = 0;
      while (at + stretch + 1 < run.size() && plainAscii(run[at + stretch])) {
        ++stretch;
      }
      size_t take = std::min(stretch, static_cast<size_t>(std::max(cols - 1 - col, 0)));
      const bool wideNext = take == stretch && !plainAscii(run[at + take]);
      if (take > 0 && wideNext && col + static_cast<int>(take) + 2 > cols) {
        --take;
      }
      if (take == 0) {
        break;
      }
      screen.PutPlain(cursor.row, col, run.substr(at, take), pen);
      col += static_cast<int>(take);
      at += take;
      last = {static_cast<char32_t>(run[at - 1]), cursor.row, col - 1, 1};
      if (take < stretch) {
        break;
      }
      continue;
    }
    const DirectUnit unit = directUnit(run, at);
    if (at + unit.bytes >= run.size() ||
        col + cellsOf(unit) + cellsOf(directUnit(run, at + unit.bytes)) > cols) {
      break;
    }
    screen.Put(cursor.row, col, unit.ch, cellsOf(unit), pen);
    last = {unit.ch, cursor.row, col, cellsOf(unit)};
    col += cellsOf(unit);
    at += unit.bytes;
  }
  if (col > cursor.col) {
    // The parser's next glyph follows the last one written here: if it wraps, this row goes on.
    lastPut = last;
    cursorAfterLastPut = true;
    moveCursorRight(col - cursor.col);
  }
  return at - firstBytes;
}

// The last character printed, again, as far as the row has room; the cursor moves past.
void Engine::repeatLastGlyph(int count) {
  if (glyphsPut == 0) {
    return;
  }
  const int width = lastPut.width;
  const int row = screen.cursor.row;
  int col = screen.cursor.col;
  const int times = std::min(count, (screen.Cols() - col) / width);
  for (int i = 0; i < times; ++i, col += width) {
    screen.Put(row, col, lastPut.ch, width, pen);
  }
  if (times > 0) {
    moveCursorRight(times * width);
  }
}

// Moves libvterm's cursor past cells written here, without a string built per call: it runs
// once for every plain run.
void Engine::moveCursorRight(int cols) {
  std::array<char, 16> forward{'\x1b', '['};
  char* end = std::to_chars(forward.data() + 2, forward.data() + forward.size() - 1, cols).ptr;
  *end++ = 'C';
  write(std::string_view(forward.data(), static_cast<size_t>(end - forward.data())));
}

// libvterm wraps at the margin without telling: a glyph that lands at the start of the row
// below the last one, with no cursor movement between, is the wrapped rest of that row.
void Engine::noteWrap(int row, int col) {
  if (cursorAfterLastPut && col == 0 && row == lastPut.row + 1 && lastPut.row >= 0) {
    screen.Active().SetWrapped(lastPut.row, true);
  }
}

std::string Engine::TakeReplies() {
  return std::exchange(replies, {});
}

std::optional<std::string> Engine::TakeTitle() {
  return std::exchange(title, std::nullopt);
}

std::optional<ReportedDir> Engine::TakeReportedDir() {
  return std::exchange(reportedDir, std::nullopt);
}

void Engine::Resize(int cols, int rows) {
  if (cols == screen.Cols() && rows == screen.Rows()) {
    return;
  }
  vterm_set_size(vt, rows, cols);
  // Only a sequence longer than a read holds back is still open here; it is dropped whole rather
  // than cut by the sequences below.
  if (!sequences.BetweenSequences()) {
    write("\x18");
    sequences.DropOpenSequence();
  }
  resetMargins();
}

// libvterm keeps a top margin past the bottom of a screen made smaller, and then scrolls a
// negative number of rows over its own memory. xterm drops the margins on every resize; so do we,
// and the cursor stays where it was (setting margins homes it).
void Engine::resetMargins() {
  VTermPos pos;
  vterm_state_get_cursorpos(state, &pos);
  write("\x1b[r");
  write("\x1b[?69$p");
  if (takeOutput() == "\x1b[?69;1$y") {
    write("\x1b[s");
  }
  placeCursor(std::min(pos.row, screen.Rows() - 1), std::min(pos.col, screen.Cols() - 1));
}

std::string Engine::EncodeKey(Key key, unsigned mods) {
  return EncodeXtermKey(key, mods, keyModes());
}

std::string Engine::EncodeChar(char32_t c, unsigned mods) {
  return EncodeXtermChar(c, mods, keyModes());
}

// libvterm keeps the cursor key mode to itself, and shows it in what it sends for Up.
KeyModes Engine::keyModes() {
  vterm_keyboard_key(vt, VTERM_KEY_UP, VTERM_MOD_NONE);
  return {.applicationCursor = takeOutput() == "\x1bOA", .otherKeys = otherKeys};
}

// A level set on the alternate screen ends with it, so a full-screen program that dies without
// resetting it leaves the shell's keys as they were.
void Engine::keysFollowScreen(bool alternate) {
  if (alternate && !primaryOtherKeys) {
    primaryOtherKeys = otherKeys;
  } else if (!alternate && primaryOtherKeys) {
    otherKeys = *std::exchange(primaryOtherKeys, std::nullopt);
  }
}

std::string Engine::EncodePaste(std::string_view text) {
  vterm_keyboard_start_paste(vt);
  std::string out = takeOutput();
  // Lines end in CR as typed ones do; a paste never ends the bracket early, so an end marker
  // inside the text is dropped.
  std::string body;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      if (body.empty() || body.back() != '\r') {
        body.push_back('\r');
      }
    } else {
      body.push_back(text[i]);
    }
  }
  for (size_t at; (at = body.find("\x1b[201~")) != std::string::npos;) {
    body.erase(at, 6);
  }
  out += body;
  vterm_keyboard_end_paste(vt);
  out += takeOutput();
  return out;
}

std::string Engine::EncodeMouse(int button, bool pressed, int row, int col, unsigned mods) {
  vterm_mouse_move(vt, row, col, vtermMods(mods));
  vterm_mouse_button(vt, button, pressed, vtermMods(mods));
  return takeOutput();
}

std::string Engine::EncodeMouseMove(int row, int col, unsigned mods) {
  vterm_mouse_move(vt, row, col, vtermMods(mods));
  return takeOutput();
}

// "params;URI": an empty URI ends the link. Targets that could do harm when opened are kept as
// plain text; the same target written again reuses its number.
void Engine::hyperlink(std::string_view body) {
  size_t semicolon = body.find(';');
  std::string_view uri = semicolon == std::string_view::npos ? "" : body.substr(semicolon + 1);
  link = 0;
  if (!uri.empty() && SafeLinkTarget(uri)) {
    if (!links.empty() && links.back() == uri) {
      link = static_cast<std::uint16_t>(links.size());
    } else if (links.size() < kMostLinks) {
      links.emplace_back(uri);
      link = static_cast<std::uint16_t>(links.size());
    }
  }
  pen.link = link;
}

std::string Engine::LinkTarget(std::uint16_t id) const {
  return id == 0 || id > links.size() ? std::string() : links[id - 1];
}

void Engine::ClearScrollback() {
  if (!screen.AlternateActive() && screen.cursor.row > 0) {
    screen.Scroll(0, screen.Rows(), screen.cursor.row, Pen{});
  }
  screen.ClearHistory();
  if (!screen.AlternateActive()) {
    std::string home = "\x1b[1;" + std::to_string(screen.cursor.col + 1) + "H";
    vterm_input_write(vt, home.data(), home.size());
  }
}

std::string Engine::takeOutput() {
  return std::exchange(output, {});
}

}  // namespace corvane::toolkit::terminal
