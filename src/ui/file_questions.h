#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "session/terminal_session.h"
#include "toolkit/message_box.h"
#include "ui/workspace_tab.h"

namespace corvane::ui {

// Shows a box over the window: the index of the button chosen, or nothing when it could not be
// shown.
using AskOverWindow = std::function<std::optional<int>(const toolkit::MessageBox&)>;

// Puts the session's waiting file questions to the user, oldest first, and hands each answer
// back. UI thread.
void AskPendingFileQuestions(session::TerminalSession& s, const AskOverWindow& ask);
// The same for every session the tabs hold.
void AskPendingFileQuestions(const std::vector<WorkspaceTab>& tabs, const AskOverWindow& ask);

}  // namespace corvane::ui
