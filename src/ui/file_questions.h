#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "session/terminal_session.h"
#include "toolkit/message_box.h"
#include "ui/workspace_tab.h"

namespace corvane::ui {

// Shows a box over the window and hands the index of the button chosen, or nothing when it could
// not be shown, to the answer once the user gave it.
using AskOverWindow = std::function<void(const toolkit::MessageBox&,
                                         std::function<void(std::optional<int>)> answered)>;

// Puts the waiting file questions of every session the tabs hold to the user, oldest first and
// one at a time: the next waits while `asking` says a box is open. UI thread.
void AskPendingFileQuestions(const std::vector<WorkspaceTab>& tabs, const AskOverWindow& ask,
                             const std::function<bool()>& asking);

}  // namespace corvane::ui
