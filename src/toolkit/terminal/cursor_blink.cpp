#include "toolkit/terminal/cursor_blink.h"

#include <algorithm>
#include <cmath>

namespace corvane::toolkit::terminal {

BlinkPhase CursorBlinkPhase(double now, double since) {
  // The frame woken for an edge may come a hair before it: it counts as at the edge, or it
  // would only ask for another frame.
  constexpr double kEarly = 1e-3;
  const double half = kCursorBlinkPeriod / 2;
  const double elapsed = std::max(0.0, now + kEarly - since);
  const double halves = std::floor(elapsed / half);
  return {std::fmod(halves, 2.0) == 0, since + (halves + 1) * half};
}

}  // namespace corvane::toolkit::terminal
