#pragma once

#include "toolkit/anim.h"
#include "toolkit/frame_state.h"

namespace corvane::toolkit {

// Where an element with a spring transition is drawn this pass, given where the layout puts it.
// Moves start only from what was shown, never from a pass that was thrown away.
Rect SpringMove(FrameState& st, ElementMemo& memo, Rect target, const Spring& spring);
// Makes this pass's transitions the shown ones; called once the frame's last pass is built.
void CommitSpringMoves(FrameState& st);

}  // namespace corvane::toolkit
