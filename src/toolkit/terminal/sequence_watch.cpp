#include "toolkit/terminal/sequence_watch.h"

#include "toolkit/terminal/sgr.h"

namespace corvane::toolkit::terminal {
namespace {

constexpr unsigned char kNul = 0x00;
constexpr unsigned char kDel = 0x7F;
constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kCancel = 0x18;
constexpr unsigned char kSubstitute = 0x1A;
constexpr unsigned char kBell = 0x07;
constexpr unsigned char kShiftOut = 0x0E;
constexpr unsigned char kShiftIn = 0x0F;
constexpr unsigned char kSeveral = 0xFF;  // more than one intermediate byte
constexpr long kLeftRightMarginMode = 69;
constexpr long kSavedCursorMode = 1048;
constexpr long kAlternateScreenMode = 1049;
// libvterm keeps a parameter in 31 bits and reads the largest as "missing".
constexpr long kLargestParam = 0x7FFFFFFE;

bool intermediateByte(unsigned char c) {
  return c >= 0x20 && c <= 0x2F;
}

bool finalByte(unsigned char c) {
  return c >= 0x40 && c <= 0x7E;
}

}  // namespace

size_t SequenceWatch::Watch(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (state == State::Ground && c >= 0x20) {
      continue;
    }
    if (step(c)) {
      return i;
    }
  }
  return std::string_view::npos;
}

bool SequenceWatch::AllowsShortcut() const {
  // A single shift takes one character from G2 or G3 whatever is shifted in.
  return asciiSet[shiftedIn] && asciiSet[2] && asciiSet[3] && !leftRightMargins &&
         !doubleWidthLines;
}

// The same steps as libvterm's parser: NUL and DEL are ignored everywhere, control characters
// act in every state (inside sequences and strings too), and an escape stays open over bytes
// it does not know.
bool SequenceWatch::step(unsigned char c) {
  if (Dropping()) {
    return dropped(c);
  }
  if (state == State::EscapeInString && (c < 0x20 || c == kDel) && c != kEsc && c != kCancel &&
      c != kSubstitute) {
    // libvterm moves the string's start past such a byte, and a backslash after it then ends a
    // string of length -1: it reads on past the bytes it was given.
    state = State::Ground;
    return stopAt(Stop::Cancel);
  }
  if (c == kNul || c == kDel) {
    return false;
  }
  if (c < 0x20) {
    control(c);
    return false;
  }
  switch (state) {
    case State::EscapeInString:
      if (c == '\\') {
        state = State::Ground;
        return false;
      }
      state = State::Escape;
      return escape(c);
    case State::Escape:
      return escape(c);
    case State::CsiLeader:
    case State::CsiParams:
    case State::CsiIntermediate:
      return csi(c);
    default:
      return false;
  }
}

void SequenceWatch::control(unsigned char c) {
  if (c == kEsc) {
    state = state == State::String ? State::EscapeInString : State::Escape;
    intermediate = 0;
  } else if (c == kCancel || c == kSubstitute || (c == kBell && state == State::String)) {
    state = State::Ground;
  } else if (c == kShiftOut) {
    shiftedIn = 1;
  } else if (c == kShiftIn) {
    shiftedIn = 0;
  }
}

bool SequenceWatch::escape(unsigned char c) {
  if (c >= 0x80) {
    return false;
  }
  if (c == 'P') {
    state = State::DroppedString;
    return stopAt(Stop::Cancel);
  }
  if (c == '[') {
    state = State::CsiLeader;
    leader = 0;
    severalLeaders = false;
    csiIntermediate = 0;
    severalIntermediates = false;
    params = 0;
    colonAfter = 0;
    return false;
  }
  if (c == ']') {
    state = State::String;
    return false;
  }
  if (intermediateByte(c)) {
    intermediate = intermediate == 0 ? c : kSeveral;
    return false;
  }
  state = State::Ground;
  // Without an intermediate byte, 0x40..0x5F stand for C1 controls.
  return (intermediate != 0 || c < 0x40 || c > 0x5F) && escapeFinal(c);
}

bool SequenceWatch::escapeFinal(unsigned char c) {
  switch (intermediate) {
    case 0:
      if (c == 'c') {
        reset();
        return stopAt(Stop::Reset);
      }
      if (c == 'n' || c == 'o') {
        shiftedIn = c == 'n' ? 2 : 3;
      }
      return c == '8' && stopAt(Stop::CursorRestored);
    case '(':
    case ')':
    case '*':
    case '+':
      asciiSet[static_cast<size_t>(intermediate - '(')] = c == 'B';
      return false;
    case '-':
    case '.':
    case '/':
      asciiSet[static_cast<size_t>(intermediate - ',')] = false;  // 96-character sets
      return false;
    case '#':
      doubleWidthLines = doubleWidthLines || c == '3' || c == '4' || c == '6';
      return false;
    case kSeveral:
      // Perhaps a designation with a longer name: the worst is assumed.
      asciiSet = {false, false, false, false};
      return false;
    default:
      return false;
  }
}

bool SequenceWatch::csi(unsigned char c) {
  if (state == State::CsiLeader) {
    if (c >= 0x3C && c <= 0x3F) {
      severalLeaders = leader != 0;
      leader = leader == 0 ? c : leader;
      return false;
    }
    state = State::CsiParams;
    params = 1;
    param[0] = -1;
  }
  if (state == State::CsiParams) {
    if ((c >= '0' && c <= '9') || c == ';' || c == ':') {
      return csiParam(c);
    }
    state = State::CsiIntermediate;
  }
  if (intermediateByte(c)) {
    severalIntermediates = csiIntermediate != 0;
    csiIntermediate = csiIntermediate == 0 ? c : csiIntermediate;
    return false;
  }
  state = State::Ground;
  return finalByte(c) && csiFinal(c);
}

bool SequenceWatch::csiParam(unsigned char c) {
  long& value = param[static_cast<size_t>(params - 1)];
  if (c >= '0' && c <= '9') {
    value = (value < 0 ? 0 : value * 10) + (c - '0');
    return value > kLargestParam && cancel();
  }
  if (params == kMostParams) {
    return cancel();
  }
  if (c == ':') {
    colonAfter |= 1u << (params - 1);
  }
  param[static_cast<size_t>(params++)] = -1;
  return false;
}

bool SequenceWatch::csiFinal(unsigned char c) {
  final = c;
  if (csiIntermediate == ' ' && !severalIntermediates && leader == 0 && c == 'q') {
    return stopAt(Stop::CursorStyle);
  }
  if (csiIntermediate != 0 || severalLeaders) {
    return false;
  }
  const bool modes = (c == 'h' || c == 'l') && (leader == 0 || leader == '?');
  if (modes && params > 1) {
    return stopAt(Stop::SplitModes);
  }
  if (modes && leader == '?') {
    leftRightMargins = param[0] == kLeftRightMarginMode ? c == 'h' : leftRightMargins;
    const bool restoring = param[0] == kSavedCursorMode || param[0] == kAlternateScreenMode;
    return restoring && c == 'l' && stopAt(Stop::CursorRestored);
  }
  if (leader != 0) {
    return false;
  }
  if (c == 'u') {
    return stopAt(Stop::CursorRestored);
  }
  if (c == 'm') {
    return !LibvtermAloneSuffices(Parameters(), penExtras) && stopAt(Stop::Sgr);
  }
  return c == 'b' && stopAt(Stop::Repeat);
}

// Dropped bytes end where libvterm would have ended the sequence: a final byte (dropped with
// it), or a control character that cancels it or begins another (kept).
bool SequenceWatch::dropped(unsigned char c) {
  if (c == kEsc || c == kCancel || c == kSubstitute) {
    state = State::Ground;
    return stopAt(Stop::DroppedBefore);
  }
  const bool ends = state == State::DroppedString ? c == kBell : c >= 0x40 && c != kDel;
  if (ends) {
    state = State::Ground;
    return stopAt(Stop::DroppedThrough);
  }
  return false;
}

void SequenceWatch::DropOpenSequence() {
  switch (state) {
    case State::Ground:
    case State::Dropped:
    case State::DroppedString:
      return;
    case State::String:
      state = State::DroppedString;
      return;
    default:
      // An escape, a control sequence, or the escape that may end a string: each ends at its
      // next byte from 0x40 up.
      state = State::Dropped;
  }
}

SequenceWatch::ModeList SequenceWatch::SplitModes() const {
  ModeList list{.leader = leader, .final = final};
  for (int i = 0; i < params; ++i) {
    if (param[static_cast<size_t>(i)] >= 0) {
      list.modes[static_cast<size_t>(list.count++)] = param[static_cast<size_t>(i)];
    }
  }
  return list;
}

SequenceWatch::Params SequenceWatch::Parameters() const {
  return {.count = params, .values = param, .colonAfter = colonAfter};
}

void SequenceWatch::reset() {
  asciiSet = {true, true, true, true};
  shiftedIn = 0;
  leftRightMargins = false;
  doubleWidthLines = false;
}

}  // namespace corvane::toolkit::terminal
