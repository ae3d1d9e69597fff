#pragma once

#include "toolkit/theme.h"

namespace corvane::toolkit {

// Gives Dear ImGui's own widgets (popups, inputs, scrollbars, tooltips) the theme's look.
void SyncImGuiStyle(const Theme& theme, float scale);

}  // namespace corvane::toolkit
