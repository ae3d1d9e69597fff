#pragma once

#include "core/util/error.h"
#include "toolkit/image.h"

namespace corvane::ui {

// Decodes the carried logo, once, before the window's first frame; may run on a worker thread.
// The error reads "解析 Corvane 图标: <reason>".
util::Status DecodeLogo();
// The decoded logo. Views draw it a few dozen units wide at most, so it is kept at 256 by 256
// pixels rather than the carried 1024.
const toolkit::Image& appLogo();

}  // namespace corvane::ui
