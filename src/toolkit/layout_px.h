#pragma once

// The layout engine's steps, shared by the elements the toolkit builds. Pixels throughout.

#include "toolkit/frame_state.h"

namespace corvane::toolkit {

// An element's size before its parent stretches or shrinks it: its content's, unless fixed,
// never below its minimum.
Vec2 NaturalSize(const FrameState& st, const Style& s, Vec2 content);
// Where the next child of the innermost container goes.
Rect Place(FrameState& st, const Style& s, Vec2 natural);
// Tells the innermost container a child's natural size once the child is built.
void NoteChild(FrameState& st, const Style& s, Vec2 natural);

// Places an element without children and reports it to its container.
Rect PlaceLeaf(FrameState& st, const Style& s, Vec2 content);

// The common start of every element: identity, place, spring move, hover and click, background.
struct Begun {
  Element element;
  Rect rect;  // pixels
  ElementMemo* memo;
};
Begun BeginElement(Frame& f, const Style& s, ElementId id, Rect rect);

Container MakeContainer(const FrameState& st, const Style& s, ElementId id, Rect rect,
                        bool horizontal, const ElementMemo& memo);
// Content size of a finished container, and whether it changed since the last pass.
Vec2 FinishContainer(FrameState& st, const Style& s, const Container& done, ElementMemo& memo);

}  // namespace corvane::toolkit
