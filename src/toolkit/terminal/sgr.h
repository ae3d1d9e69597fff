#pragma once

#include <optional>
#include <string>

#include "toolkit/terminal/screen.h"
#include "toolkit/terminal/sequence_watch.h"

namespace corvane::toolkit::terminal {

// A character attribute sequence split in two: what libvterm 0.1.4 carries out as xterm does,
// and the rest, applied to the pen here: dim, overline, the dotted and dashed underlines and
// the underline colour, whose parameters libvterm would read as attributes of their own.
struct SgrSplit {
  std::string forwarded;  // parameters for libvterm, without "CSI" and "m"; empty: nothing
  std::optional<bool> dim;
  std::optional<bool> overline;
  std::optional<bool> underlined;  // with `underline` as its style
  UnderlineStyle underline = UnderlineStyle::Single;
  std::optional<CellColor> underlineColor;
};

// Whether libvterm alone would carry the sequence out as xterm does, for a pen with or without
// attributes beyond libvterm's own; when unsure, it would not. Most attribute sequences
// (colours, bold, a reset of a plain pen) go to libvterm as they are, which is cheaper than
// splitting them.
bool LibvtermAloneSuffices(const SequenceWatch::Params& params, bool penHasExtras);
// The pen carries something libvterm's does not: dim, overline, a dotted or dashed underline,
// an underline colour.
bool HasExtras(const Pen& pen);

SgrSplit SplitSgr(const SequenceWatch::Params& params);

// After libvterm has carried out the forwarded part.
void ApplySgr(const SgrSplit& split, Pen& pen);

}  // namespace corvane::toolkit::terminal
