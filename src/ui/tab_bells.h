#pragma once

#include <string_view>

#include "toolkit/frame.h"
#include "toolkit/theme.h"
#include "ui/terminal_settings.h"
#include "ui/workspace_tab.h"

namespace corvane::ui {

// Takes note of the bells the tab's terminal rang: true while some rang since the tab was last on
// screen, for the mark on a background tab. A tab on screen has seen every bell; so has every tab
// while marks are off. A background tab's new bell asks for the user's eye as its terminal
// would when shown.
bool NoteTabBells(toolkit::Frame& f, WorkspaceTab& tab, bool onScreen,
                  const TerminalSettings& settings);

// The small mark of a tab that rang.
void BellMark(toolkit::Frame& f, const toolkit::Theme& t, std::string_view key);

}  // namespace corvane::ui
