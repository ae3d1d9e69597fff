#pragma once

#include "core/util/error.h"
#include "toolkit/image.h"

namespace corvane::ui {

// Decodes the carried logo; done once at start. The error reads "解析 Corvane 图标: <reason>".
util::Status LoadLogo();
// The decoded logo (1024 by 1024 RGBA); LoadLogo must have succeeded.
const toolkit::Image& appLogo();

}  // namespace corvane::ui
