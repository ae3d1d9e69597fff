#pragma once

#include "toolkit/frame_state.h"

namespace corvane::toolkit {

// Ends a drag whose button was let go in this pass, after every target had its chance.
void EndFrameDrag(FrameState& st);

}  // namespace corvane::toolkit
