/*
 * Connects the quick commands panel to the window's tabs: it hands the panel its store, target
 * title and callbacks, and pastes a command into the active terminal. The tab is looked up again
 * at each run, since it may have changed or disconnected after the services were built.
 */
#include <mutex>

#include "toolkit/terminal/engine.h"
#include "ui/app_view.h"

namespace corvane::ui {

std::optional<int> AppView::typingTab() const {
  if (activeTabIndex <= 0 || activeTabIndex >= std::ssize(tabs)) {
    return std::nullopt;
  }
  const WorkspaceTab& tab = tabs[static_cast<size_t>(activeTabIndex)];
  if (tab.Type != TabTypeTerminal || tab.Session == nullptr || !tab.Session->isConnected()) {
    return std::nullopt;
  }
  return activeTabIndex;
}

QuickCommandServices AppView::quickCommandServices() {
  QuickCommandServices services;
  services.store = app != nullptr ? app->Store.get() : nullptr;
  if (auto tab = typingTab()) {
    services.target = tabs[static_cast<size_t>(*tab)].Title;
  }
  // Both callbacks capture this, so the services must not outlive the view.
  services.run = [this](const model::QuickCommand& command) { runQuickCommand(command); };
  services.ask = [this](const toolkit::MessageBox& box,
                        std::function<void(std::optional<int>)> then) {
    ask(box, std::move(then));
  };
  return services;
}

void AppView::runQuickCommand(const model::QuickCommand& command) {
  const auto tab = typingTab();
  if (!tab) {
    return;
  }
  const auto& s = tabs[static_cast<size_t>(*tab)].Session;
  std::shared_ptr<toolkit::terminal::View> term;
  {
    // The lock covers only the pointer copy; the shared_ptr keeps the terminal alive through the
    // paste.
    std::lock_guard lock(s->mu);
    term = s->Term;
  }
  if (term == nullptr) {
    return;
  }
  term->Paste(command.Command);
  if (command.SendEnter) {
    term->SendKey(toolkit::terminal::Key::Enter, 0);
  }
  requestActiveTabFocus();
}

}  // namespace corvane::ui
