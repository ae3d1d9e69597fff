/*
 * Moves waiting file questions from the sessions to the window's message box, visiting sessions in
 * tab order.
 */
#include "ui/file_questions.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace corvane::ui {
namespace {

// Takes the question out under the lock, so it is asked once and the lock is free again when the
// box opens.
std::optional<session::FileQuestion> takeOldest(session::TerminalSession& s) {
  std::lock_guard lock(s.mu);
  if (s.PendingFileQuestions.empty()) {
    return std::nullopt;
  }
  session::FileQuestion oldest = std::move(s.PendingFileQuestions.front());
  s.PendingFileQuestions.erase(s.PendingFileQuestions.begin());
  return oldest;
}

}  // namespace

void AskPendingFileQuestions(const std::vector<WorkspaceTab>& tabs, const AskOverWindow& ask,
                             const std::function<bool()>& asking) {
  std::vector<session::TerminalSession*> asked;
  // Tabs may share a session; `asked` keeps it from being visited twice.
  for (const WorkspaceTab& tab : tabs) {
    if (!tab.Session || std::ranges::find(asked, tab.Session.get()) != asked.end()) {
      continue;
    }
    asked.push_back(tab.Session.get());
    while (!asking()) {
      auto question = takeOldest(*tab.Session);
      if (!question) {
        break;
      }
      ask(question->box, std::move(question->answered));
    }
  }
}

}  // namespace corvane::ui
