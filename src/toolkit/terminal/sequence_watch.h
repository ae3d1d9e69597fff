#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace corvane::toolkit::terminal {

// Follows the bytes given to the parser for what the engine must know before the parser acts.
// First, the few things that change where or as what a printable ASCII byte lands: character
// sets shifted or designated, left and right margins, and double-width lines. While none is in
// force, the engine may write runs of such bytes into the row itself; a sequence this is unsure
// of counts as in force. Second, the sequences the engine acts on itself: the repeat sequence
// (CSI n b), which it carries out, and those that put back a saved cursor (ESC 8, CSI u,
// CSI ? 1048 l, CSI ? 1049 l), after which it keeps the cursor on the screen and, leaving the
// alternate screen, where the primary screen's text now has it.
class SequenceWatch {
 public:
  enum class Stop { Repeat, CursorRestored };

  // Follows `bytes` up to the end or to the final byte of a sequence the engine acts on,
  // whichever comes first: the index of that final byte, or npos.
  size_t Watch(std::string_view bytes);
  // Which sequence Watch stopped at.
  Stop StoppedAt() const { return stop; }
  bool AllowsShortcut() const;
  // Outside every sequence and string.
  bool BetweenSequences() const { return state == State::Ground; }
  // Inside a string sequence (OSC, DCS), which only a control character ends.
  bool InString() const { return state == State::String; }
  // The count of the repeat sequence Watch stopped at.
  int RepeatCount() const { return firstParam > 0 ? firstParam : 1; }

 private:
  enum class State { Ground, Escape, Csi, String };
  void control(unsigned char c);
  // True at the final byte of a sequence the engine acts on.
  bool escape(unsigned char c);
  // True at the final byte of a sequence the engine acts on.
  bool csi(unsigned char c);
  bool escapeFinal(unsigned char c);
  // True for a sequence the engine acts on.
  bool csiFinal(unsigned char c);
  void endParam();
  void reset();

  State state = State::Ground;
  unsigned char intermediate = 0;  // the escape's first intermediate byte; 0: none
  bool privateCsi = false;
  bool sixtyNine = false;      // the sequence's parameters so far hold 69
  bool restoringMode = false;  // … or 1048 or 1049
  int params = 0;              // parameters before the current one
  int firstParam = -1;
  bool csiIntermediate = false;
  int param = 0;
  Stop stop = Stop::Repeat;

  std::array<bool, 4> asciiSet{true, true, true, true};  // G0..G3
  int shiftedIn = 0;                                     // the set printable bytes come from
  bool leftRightMargins = false;
  bool doubleWidthLines = false;
};

}  // namespace corvane::toolkit::terminal
