#include "toolkit/terminal/sequence_watch.h"

namespace corvane::toolkit::terminal {
namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kCancel = 0x18;
constexpr unsigned char kSubstitute = 0x1A;
constexpr unsigned char kBell = 0x07;
constexpr unsigned char kShiftOut = 0x0E;
constexpr unsigned char kShiftIn = 0x0F;
constexpr unsigned char kSeveral = 0xFF;  // more than one intermediate byte
constexpr int kLeftRightMarginMode = 69;
constexpr int kSavedCursorMode = 1048;
constexpr int kAlternateScreenMode = 1049;
constexpr int kLargestParam = 100000;

}  // namespace

size_t SequenceWatch::Watch(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (state == State::Ground && c >= 0x20) {
      continue;
    }
    if (c < 0x20) {
      control(c);
    } else if (state == State::Escape ? escape(c) : state == State::Csi && csi(c)) {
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

// Control characters act in every state, inside sequences and strings too.
void SequenceWatch::control(unsigned char c) {
  if (c == kEsc) {
    state = State::Escape;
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
  if (c >= 0x20 && c <= 0x2F) {
    intermediate = intermediate == 0 ? c : kSeveral;
    return false;
  }
  if (intermediate == 0 && c == '[') {
    state = State::Csi;
    privateCsi = false;
    csiIntermediate = false;
    sixtyNine = false;
    restoringMode = false;
    params = 0;
    param = -1;
    return false;
  }
  if (intermediate == 0 && (c == ']' || c == 'P')) {
    state = State::String;
    return false;
  }
  state = State::Ground;
  return escapeFinal(c);
}

bool SequenceWatch::escapeFinal(unsigned char c) {
  switch (intermediate) {
    case 0:
      if (c == 'c') {
        reset();
      } else if (c == 'n' || c == 'o') {
        shiftedIn = c == 'n' ? 2 : 3;
      }
      if (c != '8') {
        return false;
      }
      stop = Stop::CursorRestored;
      return true;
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
  if (c >= '0' && c <= '9') {
    param = param < 0 ? c - '0' : param < kLargestParam ? param * 10 + (c - '0') : param;
  } else if (c == ';' || c == ':') {
    endParam();
    ++params;
    param = -1;
  } else if (c >= 0x3C && c <= 0x3F) {
    privateCsi = true;
  } else if (c >= 0x20 && c <= 0x2F) {
    csiIntermediate = true;
  } else if (c >= 0x40 && c <= 0x7E) {
    endParam();
    state = State::Ground;
    return csiFinal(c);
  } else if (c >= 0x80) {
    state = State::Ground;
  }
  return false;
}

void SequenceWatch::endParam() {
  sixtyNine = sixtyNine || param == kLeftRightMarginMode;
  restoringMode = restoringMode || param == kSavedCursorMode || param == kAlternateScreenMode;
  firstParam = params == 0 ? param : firstParam;
}

bool SequenceWatch::csiFinal(unsigned char c) {
  if (privateCsi && sixtyNine && (c == 'h' || c == 'l')) {
    leftRightMargins = c == 'h';
  }
  if (csiIntermediate) {
    return false;
  }
  if (privateCsi ? restoringMode && c == 'l' : c == 'u') {
    stop = Stop::CursorRestored;
    return true;
  }
  if (c != 'b' || privateCsi) {
    return false;
  }
  stop = Stop::Repeat;
  return true;
}

void SequenceWatch::reset() {
  asciiSet = {true, true, true, true};
  shiftedIn = 0;
  leftRightMargins = false;
  doubleWidthLines = false;
}

}  // namespace corvane::toolkit::terminal
