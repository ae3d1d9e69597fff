#pragma once

#include <string_view>

#include "toolkit/frame.h"

namespace corvane::toolkit {

enum class Easing { Linear, EaseOut };

// A value that glides to `target` over `duration` seconds each time the target changes, starting
// from wherever it is; on its first frame it simply is the target. While it moves the frame
// asks for the next one.
float Animate(Frame& f, std::string_view key, float target, double duration,
              Easing easing = Easing::EaseOut);

// A spring described the way people tune it: the time it takes to arrive and how much it
// overshoots (0 none, towards 1 more).
struct Spring {
  double duration = 0.5;
  double bounce = 0;

  // How far along a move is after t seconds: 0 at the start, 1 at rest; above 1 while it
  // overshoots.
  double Progress(double t) const;
  bool Settled(double t) const;
};

}  // namespace corvane::toolkit
