/*
 * Gives content code its view of the current frame and keeps the bookkeeping behind it. Frame
 * holds no data of its own: its calls read or change the shared FrameState, whose helpers hand out
 * element ids and per-element memos and record what was built.
 */
#include "toolkit/frame.h"

#include <algorithm>
#include <cmath>

#include "toolkit/frame_state.h"
#include "toolkit/style_sync.h"

namespace corvane::toolkit {

const Theme& Frame::CurrentTheme() const {
  return state.theme;
}

void Frame::UseTheme(const Theme& theme) {
  state.theme = theme;
  SyncImGuiStyle(theme, state.scale);
}

double Frame::Now() const {
  return state.now;
}

void Frame::RequestFrame() {
  state.frameRequested = true;
}

void Frame::RequestFrameAfter(double seconds) {
  // The earliest request wins: at time 10, delays of 2 and 0.5 leave 10.5. A negative delay counts
  // as zero.
  state.wakeAt = std::min(state.wakeAt, state.now + std::max(seconds, 0.0));
}

std::shared_ptr<FrameWaker> Frame::Waker() const {
  return state.waker;
}

bool ContainerStats::SameAs(const ContainerStats& o) const {
  auto near = [](float a, float b) { return std::abs(a - b) < 0.5f; };
  return count == o.count && near(sumNatural, o.sumNatural) && near(sumGrow, o.sumGrow) &&
         near(sumShrink, o.sumShrink) && near(maxCross, o.maxCross);
}

ElementMemo& FrameState::Memo(ElementId id) {
  ElementMemo& memo = memos[id];
  // Marks the memo as used in this frame; a new id gets a fresh one.
  memo.seen = frameNumber;
  return memo;
}

ElementId FrameState::NextId(std::string_view key) {
  if (!key.empty()) {
    return ImGui::GetID(key.data(), key.data() + key.size());
  }
  // Elements without a key are numbered by order within the innermost stack entry, so inserting
  // one shifts the ids of those after it. Keyed elements use up no number.
  int index = stack.empty() ? 0 : stack.back().autoId++;
  return ImGui::GetID(reinterpret_cast<void*>(static_cast<intptr_t>(index + 1)));
}

Rect FrameState::ToUnits(Rect px) const {
  return {{px.min.x / scale, px.min.y / scale}, {px.max.x / scale, px.max.y / scale}};
}

void FrameState::Record(std::vector<Recorded>& into, std::string_view label, Rect px,
                        bool complete) {
  if (recording) {
    into.push_back({std::string(label), ToUnits(px), complete});
  }
}

}  // namespace corvane::toolkit
