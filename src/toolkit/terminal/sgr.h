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

SgrSplit SplitSgr(const SequenceWatch::Params& params);

// After libvterm has carried out the forwarded part.
void ApplySgr(const SgrSplit& split, Pen& pen);

}  // namespace corvane::toolkit::terminal
