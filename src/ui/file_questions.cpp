#include "ui/file_questions.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace corvane::ui {

void AskPendingFileQuestions(session::TerminalSession& s, const AskOverWindow& ask) {
  std::vector<session::FileQuestion> pending;
  {
    std::lock_guard lock(s.mu);
    pending = std::exchange(s.PendingFileQuestions, {});
  }
  for (auto& question : pending) {
    question.answered(ask(question.box));
  }
}

void AskPendingFileQuestions(const std::vector<WorkspaceTab>& tabs, const AskOverWindow& ask) {
  std::vector<session::TerminalSession*> asked;
  for (const WorkspaceTab& tab : tabs) {
    if (tab.Session && std::ranges::find(asked, tab.Session.get()) == asked.end()) {
      asked.push_back(tab.Session.get());
      AskPendingFileQuestions(*tab.Session, ask);
    }
  }
}

}  // namespace corvane::ui
