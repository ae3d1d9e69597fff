/*
 * Replays terminal output on an array of cells and hands out the resulting lines as text. Feed
 * runs each byte through a state machine, which passes characters to put, control characters to
 * control and finished CSI sequences to csi; these edit `cells` around `column`, and endLine moves
 * the line into `done` for Feed to return. The parser's state and partial bytes outlive a call, so
 * a sequence or character split between chunks carries on. A wrapped line stays one flat array,
 * its rows worked out from `width`.
 */
#include "toolkit/terminal/plain_text.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "toolkit/utf8.h"

namespace corvane::toolkit::terminal {
namespace {

constexpr char kEsc = 0x1b;
constexpr char kBel = 0x07;
// Far past any real line: a program moving the cursor further is not followed there.
constexpr int kMaxColumn = 4096;

bool isControl(unsigned char u) {
  return u < 0x20 || u == 0x7f;
}

// Two columns for the wide characters of East Asian scripts and for emoji, else one.
int widthOf(char32_t c) {
  const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                    (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                    (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                    (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
                    (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
  return wide ? 2 : 1;
}

}  // namespace

std::string PlainText::Feed(std::string_view chunk, int cols) {
  // Rows are computed and not stored, so a new width regroups the line in progress at once.
  width = cols > 0 ? static_cast<size_t>(std::min(cols, kMaxColumn)) : 0;
  for (const char c : chunk) {
    byte(c);
  }
  return std::exchange(done, {});
}

// The text is fed without a width, so it cannot wrap here; the next Feed sets the real one. Any
// line completed within `text` is discarded, and only what follows its last line feed remains as
// the current line.
void PlainText::Resume(std::string_view text, int at) {
  (void)Feed(text);
  moveTo(static_cast<size_t>(std::clamp(at, 0, kMaxColumn)));
}

// endLine adds a line feed, which is taken off again because the output stopped before one came.
// The reset also forgets a half-read sequence or character, so the object can begin on new output.
std::string PlainText::Finish() {
  std::string rest = std::exchange(done, {});
  if (!cells.empty()) {
    endLine();
    rest += done;
    rest.pop_back();  // the line did not end
  }
  *this = {};
  return rest;
}

// Takes one byte and makes at most one change of state. An ASCII byte, control or Escape that
// interrupts a multi-byte character discards the bytes gathered so far.
void PlainText::byte(char c) {
  const auto u = static_cast<unsigned char>(c);
  switch (state) {
    case State::Text:
      if (c == kEsc) {
        pending.clear();
        state = State::Escape;
      } else if (isControl(u)) {
        pending.clear();
        control(c);
      } else if (u < 0x80) {
        pending.clear();
        put(std::string(1, c), 1);
      } else {
        pending.push_back(c);
        // The lead byte tells how many bytes to wait for: of the two bytes C3 A9, the first stays
        // in `pending` and the second completes the character, even in a later chunk.
        const size_t size = LeadOf(static_cast<unsigned char>(pending.front())).size;
        if (size == 0 || pending.size() > 4) {
          pending.clear();  // not UTF-8: dropped
        } else if (pending.size() == size) {
          const std::u32string decoded = DecodeUtf8(std::exchange(pending, {}));
          const char32_t ch = decoded.size() == 1 ? decoded.front() : kReplacementCharacter;
          put(EncodeUtf8(std::u32string(1, ch)), widthOf(ch));
        }
      }
      break;
    case State::Escape:
      if (c == '[') {
        csiParams.clear();
        state = State::Csi;
      } else if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') {
        // The body of these strings is swallowed until BEL or Escape with a backslash.
        state = State::String;
      } else if (u >= 0x20 && u <= 0x2f) {
        // In "ESC ( B" the bracket leads here and the B, outside 0x20 to 0x2f, ends the sequence
        // without being printed.
        state = State::Intermediate;
      } else {
        state = c == kEsc ? State::Escape : State::Text;
      }
      break;
    case State::Intermediate:
      if (u < 0x20 || u > 0x2f) {
        state = State::Text;
      }
      break;
    case State::Csi:
      if (u >= 0x40 && u <= 0x7e) {
        state = State::Text;
        csi(c);
      } else if (c == kEsc) {
        // Parameter bytes past 64 are dropped, but the sequence is still read to its final byte so
        // that none of it lands in the text.
        state = State::Escape;  // cut short by a new sequence
      } else if (csiParams.size() < 64) {
        csiParams.push_back(c);
      }
      break;
    case State::String:
      if (c == kBel) {
        state = State::Text;
      } else if (c == kEsc) {
        state = State::StringEscape;
      }
      break;
    case State::StringEscape:
      // A second Escape may itself begin the terminator, so it keeps waiting for the backslash;
      // any other byte returns to the string.
      state = c == '\\' ? State::Text : c == kEsc ? State::StringEscape : State::String;
      break;
  }
}

// After 80 characters at width 80, `column` is 80 but the cursor counts as 79. rowStart then gives
// 0 and not 80, so a carriage return goes back over the row just filled.
size_t PlainText::cursor() const {
  return wrapPending ? column - 1 : column;
}

size_t PlainText::rowStart() const {
  return width == 0 ? 0 : cursor() - cursor() % width;
}

size_t PlainText::rowEnd() const {
  return width == 0 ? static_cast<size_t>(kMaxColumn) : rowStart() + width;
}

// Clearing the pending wrap makes `column` the cursor's true place, which is why csi calls this
// with cursor() before it erases, deletes or inserts.
void PlainText::moveTo(size_t to) {
  column = std::min(to, static_cast<size_t>(kMaxColumn));
  wrapPending = false;
}

void PlainText::put(std::string glyph, int glyphWidth) {
  const auto w = static_cast<size_t>(glyphWidth);
  // A character that does not fit in what is left of the row starts the next one.
  if (width != 0 && column % width + w > width) {
    // At width 80 and column 79, a wide character would need 81 columns, so it moves to column 80
    // and the skipped cell becomes a blank. A pending wrap needs no such step, as `column` is
    // already the next row's first.
    column += width - column % width;
  }
  if (column + w > static_cast<size_t>(kMaxColumn)) {
    return;
  }
  if (cells.size() < column + w) {
    // The cursor may stand beyond the text, and the gap is filled with spaces.
    cells.resize(column + w, " ");
  }
  // Overwriting half of a wide character leaves a blank in its other half.
  if (cells[column].empty() && column > 0) {
    cells[column - 1] = " ";
  }
  const size_t after = column + w;
  if (after < cells.size() && cells[after].empty()) {
    cells[after] = " ";
  }
  cells[column] = std::move(glyph);
  if (w == 2) {
    // The empty second cell keeps columns aligned and adds nothing when endLine joins the cells.
    cells[column + 1].clear();
  }
  column = after;
  wrapPending = width != 0 && column % width == 0;
}

void PlainText::control(char c) {
  switch (c) {
    case '\n':
      // The whole line is handed out wherever the cursor stands, so the carriage return in "\r\n"
      // loses nothing.
      endLine();
      break;
    case '\r':
      moveTo(rowStart());
      break;
    case '\t':
      put("\t", 1);
      break;
    case '\b':
      // Backspace stops at the row's start; the test for 0 keeps the unsigned subtraction from
      // wrapping round.
      moveTo(std::max(rowStart(), cursor() > 0 ? cursor() - 1 : 0));
      break;
    default:
      break;
  }
}

// Parameter `i` counts from 0: in "5;3", index 1 skips "5;" and reads 3. A missing, zero or
// overflowing number gives the fallback, and larger ones are cut to kMaxColumn.
int PlainText::param(size_t i, int fallback) const {
  std::string_view rest = csiParams;
  for (size_t skipped = 0; skipped < i; ++skipped) {
    const size_t semicolon = rest.find(';');
    if (semicolon == std::string_view::npos) {
      return fallback;
    }
    rest.remove_prefix(semicolon + 1);
  }
  int value = 0;
  auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  return error == std::errc() && value > 0 ? std::min(value, kMaxColumn) : fallback;
}

void PlainText::csi(char final) {
  if (!csiParams.empty() && (csiParams.front() < '0' || csiParams.front() > ';')) {
    return;  // a private sequence (?, >, =): modes, nothing on the line
  }
  const auto n = static_cast<size_t>(param(0, 1));
  const size_t at = cursor();
  switch (final) {
    case 'A':  // up, a row of this line
      // Moving up stops at the line's first row and keeps the column: at width 80, going up 5 from
      // 170 takes only the 2 rows there are and ends at 10.
      moveTo(width == 0 ? at : at - std::min(at / width, n) * width);
      break;
    case 'B':  // down
      moveTo(width == 0 ? at : at + n * width);
      break;
    case 'C':  // forward, within the row
      moveTo(std::min(at + n, rowEnd() - 1));
      break;
    case 'D':  // back, within the row
      moveTo(std::max(rowStart(), at > n ? at - n : 0));
      break;
    case 'G':  // to a column of the row
      // Columns in the sequence count from 1, hence the subtraction; `n` is at least 1, so it
      // cannot go below the row's start.
      moveTo(std::min(rowStart() + n - 1, rowEnd() - 1));
      break;
    case 'K': {  // erase in the line
      // Here an omitted parameter means 0, so `n`, which defaults to 1, will not do.
      const int how = param(0, 0);
      moveTo(at);
      if (how == 0) {
        cells.resize(std::min(cells.size(), at));
      } else if (how == 1 && rowStart() < cells.size()) {
        // The cursor's own cell is erased too, and blanks replace the cells so that text to the
        // right keeps its columns.
        std::fill(cells.begin() + static_cast<std::ptrdiff_t>(rowStart()),
                  cells.begin() + static_cast<std::ptrdiff_t>(std::min(cells.size(), at + 1)), " ");
      } else if (how == 2) {
        cells.resize(std::min(cells.size(), rowStart()));
      }
      break;
    }
    case 'P':  // delete characters, the rest of the line moving left
      moveTo(at);
      if (at < cells.size()) {
        cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(at),
                    cells.begin() + static_cast<std::ptrdiff_t>(std::min(cells.size(), at + n)));
      }
      break;
    case '@':  // insert blanks
      moveTo(at);
      // Past the end of the text there is nothing to shift; put fills the gap if a character
      // follows.
      if (at < cells.size()) {
        cells.insert(cells.begin() + static_cast<std::ptrdiff_t>(at), n, " ");
      }
      break;
    default:
      break;
  }
}

void PlainText::endLine() {
  for (const std::string& cell : cells) {
    done += cell;
  }
  done.push_back('\n');
  cells.clear();
  column = 0;
  wrapPending = false;
}

}  // namespace corvane::toolkit::terminal
