#pragma once

#include <array>

#include "toolkit/color.h"
#include "toolkit/terminal/screen.h"

namespace corvane::toolkit::terminal {

// The colours a terminal draws with: defaults, cursor, selection and the 16 named colours;
// the rest of the 256-colour palette is xterm's cube and grey ramp.
struct ColorTheme {
  Color foreground;
  Color background;
  Color cursor;
  Color selection;
  Color match;         // search matches
  Color currentMatch;  // the one the search bar stands on
  std::array<Color, 16> ansi;

  static ColorTheme Dark();
  // The colour a cell's colour stands for; `fallback` for the default.
  Color Resolve(CellColor c, Color fallback) const;
};

}  // namespace corvane::toolkit::terminal
