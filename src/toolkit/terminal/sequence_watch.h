#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace corvane::toolkit::terminal {

// Follows the bytes given to the parser, in step with libvterm's own parser, for what the engine
// must know or do before the parser acts on them.
// First, the few things that change where or as what a printable ASCII byte lands: character
// sets shifted or designated, left and right margins, and double-width lines. While none is in
// force, the engine may write runs of such bytes into the row itself; a sequence this is unsure
// of counts as in force.
// Second, the sequences the engine acts on itself: the repeat sequence (CSI n b), which it
// carries out; those that put back a saved cursor (ESC 8, CSI u, CSI ? 1048 l, CSI ? 1049 l),
// after which it keeps the cursor on the screen and, leaving the alternate screen, where the
// primary screen's text now has it; modes set or reset several in one sequence, which
// libvterm 0.1.4 would apply only the first of; the full reset, after which libvterm 0.1.4
// still reports the mouse and shows the alternate screen; character attributes, of which
// libvterm 0.1.4 knows only some (and reads the parameters of an underline colour as attributes
// of their own); and the cursor style, whose "the user's default" libvterm 0.1.4 cannot tell
// from a blinking block.
// Third, what libvterm 0.1.4 must never see: a control sequence with more parameters than its
// array holds (it writes past the array) or a parameter beyond its 31 bits, device control
// strings (its status-string answer passes a number where a text is due), and a control
// character between a string's ESC and its backslash (it then reads past its input); the engine
// cancels these and the rest of the sequence is dropped.
class SequenceWatch {
 public:
  enum class Stop {
    Repeat,          // at the final byte of the repeat sequence
    CursorRestored,  // at the final byte of a sequence that puts back a saved cursor
    SplitModes,      // at the final byte of a mode set or reset with several parameters
    Reset,           // at the final byte of a full reset (ESC c)
    Sgr,             // at the final byte of a character attribute sequence (CSI … m) that
                     // libvterm alone would not carry out as xterm does
    CursorStyle,     // at the final byte of a cursor style request (CSI n SP q)
    Cancel,          // at the first byte the parser must not get; the rest of its sequence is
                     // dropped
    DroppedThrough,  // at the last dropped byte
    DroppedBefore,   // at the first byte after the dropped ones, which is yet to be watched
  };
  // libvterm 0.1.4 keeps 16 parameters; one more is written past its array.
  static constexpr int kMostParams = 16;

  // Follows `bytes` up to the end or to a byte at which the engine acts, whichever comes first:
  // that byte's index, or npos.
  size_t Watch(std::string_view bytes);
  // Which sequence Watch stopped at.
  Stop StoppedAt() const { return stop; }
  bool AllowsShortcut() const;
  // Outside every sequence and string.
  bool BetweenSequences() const { return state == State::Ground; }
  // Inside a string sequence (OSC, DCS), which only a control character ends.
  bool InString() const { return state == State::String || state == State::DroppedString; }
  // Drops the rest of the sequence or string the parser is in, as though it had been cancelled
  // here; the parser itself is to be given a CAN.
  void DropOpenSequence();
  // Within a sequence being dropped.
  bool Dropping() const { return state == State::Dropped || state == State::DroppedString; }
  // The count of the repeat sequence Watch stopped at.
  int RepeatCount() const { return params > 0 && param[0] > 0 ? param[0] : 1; }
  // The modes of the sequence Watch stopped at with SplitModes (missing ones left out), each to
  // be set or reset by a sequence of its own.
  struct ModeList {
    unsigned char leader = 0;  // '?' for private modes
    unsigned char final = 0;   // 'h' or 'l'
    int count = 0;
    std::array<long, kMostParams> modes{};
  };
  ModeList SplitModes() const;
  // The parameters of the sequence Watch stopped at, -1 for a missing one, and which of them a
  // colon follows (the next one is a sub-parameter).
  struct Params {
    int count = 0;
    std::array<long, kMostParams> values{};
    std::uint32_t colonAfter = 0;  // bit i: a colon follows parameter i
  };
  Params Parameters() const;
  // Whether the pen carries attributes beyond libvterm's, which only the engine can end: then
  // a reset stops the watch too.
  void SetPenExtras(bool on) { penExtras = on; }

 private:
  enum class State {
    Ground,
    Escape,
    CsiLeader,
    CsiParams,
    CsiIntermediate,
    String,
    EscapeInString,
    Dropped,
    DroppedString,
  };
  // True where Watch stops.
  bool step(unsigned char c);
  void control(unsigned char c);
  bool escape(unsigned char c);
  bool escapeFinal(unsigned char c);
  bool csi(unsigned char c);
  bool csiFinal(unsigned char c);
  bool csiParam(unsigned char c);
  // True where Watch stops: at the last byte dropped, or before the first one kept.
  bool dropped(unsigned char c);
  void reset();
  bool stopAt(Stop s) {
    stop = s;
    return true;
  }
  bool cancel() {
    state = State::Dropped;
    return stopAt(Stop::Cancel);
  }

  State state = State::Ground;
  unsigned char intermediate = 0;  // the escape's first intermediate byte; 0: none
  unsigned char leader = 0;        // the CSI's first leader byte; 0: none
  bool severalLeaders = false;
  unsigned char csiIntermediate = 0;  // the first intermediate byte; 0: none
  bool severalIntermediates = false;
  int params = 0;                         // parameters begun
  std::array<long, kMostParams> param{};  // -1: missing
  std::uint32_t colonAfter = 0;
  unsigned char final = 0;
  Stop stop = Stop::Repeat;

  std::array<bool, 4> asciiSet{true, true, true, true};  // G0..G3
  int shiftedIn = 0;                                     // the set printable bytes come from
  bool leftRightMargins = false;
  bool doubleWidthLines = false;
  bool penExtras = false;
};

}  // namespace corvane::toolkit::terminal
