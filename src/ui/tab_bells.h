#pragma once

#include <string_view>

#include "toolkit/frame.h"
#include "toolkit/theme.h"
#include "ui/workspace_tab.h"

namespace corvane::ui {

// Whether the tab's terminal rang since the tab was last on screen, for the mark on a
// background tab. A tab on screen has heard every bell; so has every tab while marks are off.
bool TabRangUnseen(WorkspaceTab& tab, bool onScreen, bool marking);

// The small mark of a tab that rang.
void BellMark(toolkit::Frame& f, const toolkit::Theme& t, std::string_view key);

}  // namespace corvane::ui
