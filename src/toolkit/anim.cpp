/*
 * Works out animated values from start times kept between frames, so a late frame lands where the
 * clock says. Animate eases one number and updates its element's memo at once. SpringMove moves a
 * rectangle but only notes the move in the frame state, and CommitSpringMoves later copies it to
 * the memo, so a repeated layout pass still starts from the last committed position. Both ask for
 * another frame while there is movement left.
 */
#include "toolkit/anim.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "toolkit/anim_px.h"

namespace corvane::toolkit {
namespace {

double ease(Easing easing, double t) {
  if (easing == Easing::Linear) {
    return t;
  }
  double rest = 1 - t;
  return 1 - rest * rest * rest;
}

// The fraction is not clamped: a bouncing spring at 1.1 carries an edge going from 0 to 10 out to
// 11.
Rect lerp(Rect a, Rect b, float t) {
  auto mix = [t](Vec2 p, Vec2 q) { return p + (q - p) * t; };
  return {mix(a.min, b.min), mix(a.max, b.max)};
}

}  // namespace

float Animate(Frame& f, std::string_view key, float target, double duration, Easing easing) {
  FrameState& st = f.State();
  ElementMemo& memo = st.Memo(st.NextId(key));
  const double now = st.now;
  // A duration of zero or less counts as finished, which also avoids dividing by zero.
  auto valueAt = [&](double time) {
    double t = duration > 0 ? std::clamp((time - memo.animStart) / duration, 0.0, 1.0) : 1.0;
    return memo.animFrom + (memo.animTo - memo.animFrom) * static_cast<float>(ease(easing, t));
  };
  if (!memo.animStarted) {
    memo.animStarted = true;
    memo.animFrom = memo.animTo = target;
    memo.animStart = now;
  } else if (memo.animTo != target) {
    // The old curve must be read before its end and start time are overwritten. A linear move from
    // 0 to 10, redirected halfway, goes on from 5.
    memo.animFrom = valueAt(now);
    memo.animTo = target;
    memo.animStart = now;
  }
  if (memo.animFrom != memo.animTo && now - memo.animStart < duration) {
    f.RequestFrame();
  }
  return valueAt(now);
}

double Spring::Progress(double t) const {
  if (t <= 0) {
    return 0;
  }
  // The floor on the duration avoids division by zero, and the cap on bounce leaves some damping,
  // so the swing dies out. Without bounce the critically damped formula is needed, as the other
  // would divide by zero.
  const double omega = 2 * std::numbers::pi / std::max(duration, 1e-3);
  const double damping = 1 - std::clamp(bounce, 0.0, 0.99);
  if (damping >= 1) {
    return 1 - std::exp(-omega * t) * (1 + omega * t);
  }
  const double damped = omega * std::sqrt(1 - damping * damping);
  const double decay = std::exp(-damping * omega * t);
  return 1 - decay * (std::cos(damped * t) + damping * omega / damped * std::sin(damped * t));
}

// Tests a bound on the remaining distance, not the distance itself, so a bouncing spring passing
// through its target is not taken for settled. With a duration of 0.5 and no bounce this turns
// true after about 0.67 seconds.
bool Spring::Settled(double t) const {
  const double omega = 2 * std::numbers::pi / std::max(duration, 1e-3);
  const double damping = 1 - std::clamp(bounce, 0.0, 0.99);
  return std::exp(-damping * omega * t) * (1 + omega * t) < 2e-3;
}

Rect SpringMove(FrameState& st, ElementMemo& memo, Rect target, const Spring& spring) {
  // Moves are worked out against the content of the scroll area the element is in, so that
  // scrolling, or the area itself moving, does not set its content sliding.
  Vec2 origin{};
  for (auto c = st.stack.rbegin(); c != st.stack.rend(); ++c) {
    if (c->unbounded) {
      origin = c->inner.min;
      break;
    }
  }
  target = {target.min - origin, target.max - origin};
  auto& move = st.springMoves[&memo];
  // An element that was not shown in the last frame (scrolled out of a long list, say) comes
  // back in place rather than sliding in from where it once was.
  const bool placedBefore = memo.transitionPlaced && memo.transitionFrame + 1 >= st.frameNumber;
  const double elapsed = st.now - memo.transitionStart;
  Rect shown = placedBefore ? lerp(memo.transitionFrom, memo.transitionTo,
                                   static_cast<float>(spring.Progress(elapsed)))
                            : target;
  if (!placedBefore) {
    move = {target, target, st.now - 3600};  // long settled
  } else if (target == memo.transitionTo) {
    // The running move keeps its start time; a fresh one each frame would never arrive.
    move = {memo.transitionFrom, memo.transitionTo, memo.transitionStart};
  } else {
    move = {shown, target, st.now};
  }
  const double sinceStart = st.now - move.start;
  Rect at = move.to;
  if (!spring.Settled(sinceStart)) {
    st.frameRequested = true;
    at = lerp(move.from, move.to, static_cast<float>(spring.Progress(sinceStart)));
  }
  return {at.min + origin, at.max + origin};
}

// The frame number stored here is what lets SpringMove tell next time whether the element was just
// shown.
void CommitSpringMoves(FrameState& st) {
  for (auto& [memo, move] : st.springMoves) {
    memo->transitionFrom = move.from;
    memo->transitionTo = move.to;
    memo->transitionStart = move.start;
    memo->transitionPlaced = true;
    memo->transitionFrame = st.frameNumber;
  }
  st.springMoves.clear();
}

}  // namespace corvane::toolkit
