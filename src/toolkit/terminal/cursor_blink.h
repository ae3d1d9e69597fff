#pragma once

namespace corvane::toolkit::terminal {

// A blinking cursor shows for the first half of each period from `since` (when it last moved,
// so that it stays in sight while the user types) and hides for the second.
inline constexpr double kCursorBlinkPeriod = 1.2;

struct BlinkPhase {
  bool shown = true;
  double nextEdge = 0;  // when it changes next, on the same clock
};
BlinkPhase CursorBlinkPhase(double now, double since);

}  // namespace corvane::toolkit::terminal
