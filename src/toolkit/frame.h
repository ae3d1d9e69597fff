#pragma once

#include <cstdint>
#include <memory>

#include "toolkit/geometry.h"
#include "toolkit/theme.h"

namespace corvane::toolkit {

using ElementId = std::uint32_t;

struct FrameState;
class FrameWaker;  // the toolkit's own bookkeeping (frame_state.h)

// What a window's content function gets once per frame: the theme in use, the frame's clock and
// the way to ask for more frames. Elements are built by the toolkit's free functions, each taking
// the frame; nothing is drawn outside a frame.
class Frame {
 public:
  explicit Frame(FrameState& state) : state(state) {}

  const Theme& CurrentTheme() const;
  // Every element built after this call, in this frame, uses the theme.
  void UseTheme(const Theme& theme);

  // Seconds on the frame clock, which advances by each frame's duration.
  double Now() const;

  // Another frame once this one is shown (an animation in progress).
  void RequestFrame();
  // Another frame after the given delay, unless something else draws one sooner.
  void RequestFrameAfter(double seconds);

  // Asks for frames from any thread, for as long as the window lives.
  std::shared_ptr<FrameWaker> Waker() const;

  FrameState& State() const { return state; }

 private:
  FrameState& state;
};

}  // namespace corvane::toolkit
