/*
 * Settles which terminals take part in input and sends quick commands to them. followSyncInput
 * works out the source pane and the receiving ones, and leaves the receivers in the source
 * terminal's echoTargets. runQuickCommand later reads the list of the active tab's terminal, so a
 * command reaches whatever the last followSyncInput put there.
 */
#include <mutex>

#include "toolkit/terminal/engine.h"
#include "ui/app_view.h"

namespace corvane::ui {
namespace {

std::shared_ptr<toolkit::terminal::View> terminalOf(const WorkspaceTab& tab) {
  if (tab.Type != TabTypeTerminal || tab.Session == nullptr) {
    return nullptr;
  }
  // The lock covers only the copying of the pointer; the shared copy keeps the view alive after it
  // is released.
  std::lock_guard lock(tab.Session->mu);
  return tab.Session->Term;
}

}  // namespace

// Index 0 is the overview tab, so it is turned away together with negative and out-of-range
// indices.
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

void AppView::followSyncInput() {
  const int panes = getPaneCount();
  std::shared_ptr<toolkit::terminal::View> source;
  std::vector<std::weak_ptr<toolkit::terminal::View>> receivers;
  for (int pane = 0; pane < panes; ++pane) {
    const int tab = paneTabIndices[static_cast<size_t>(pane)];
    if (tab <= 0 || tab >= std::ssize(tabs)) {
      continue;
    }
    auto term = terminalOf(tabs[static_cast<size_t>(tab)]);
    switch (SyncRoleOf(syncInput, pane, activePaneIndex, panes)) {
      case SyncRole::Source:
        source = term;
        break;
      case SyncRole::Receiving:
        if (term != nullptr) {
          receivers.push_back(term);
        }
        break;
      default:
        break;
    }
  }
  // Every tab is cleared, not just those in panes, so a former source that is now hidden loses its
  // receivers. This has to precede the assignment, as the source is among these tabs.
  for (const WorkspaceTab& tab : tabs) {
    if (auto term = terminalOf(tab)) {
      term->echoTargets.clear();
    }
  }
  if (source != nullptr) {
    source->echoTargets = std::move(receivers);
  }
}

QuickCommandServices AppView::quickCommandServices() {
  QuickCommandServices services;
  services.store = app != nullptr ? app->Store.get() : nullptr;
  if (auto tab = typingTab()) {
    services.target = tabs[static_cast<size_t>(*tab)].Title;
  }
  services.run = [this](const model::QuickCommand& command) { runQuickCommand(command); };
  services.ask = [this](const toolkit::MessageBox& box,
                        std::function<void(std::optional<int>)> then) {
    ask(box, std::move(then));
  };
  return services;
}

// The tab is looked up anew, since the session may have disconnected after quickCommandServices
// named its target.
void AppView::runQuickCommand(const model::QuickCommand& command) {
  const auto tab = typingTab();
  if (!tab) {
    return;
  }
  auto term = terminalOf(tabs[static_cast<size_t>(*tab)]);
  if (term == nullptr) {
    return;
  }
  std::vector<std::shared_ptr<toolkit::terminal::View>> into{term};
  for (const auto& target : term->echoTargets) {
    if (auto other = target.lock()) {
      into.push_back(std::move(other));
    }
  }
  for (const auto& t : into) {
    t->ScrollToBottom();
    t->Paste(command.Command);
    if (command.SendEnter) {
      t->SendKey(toolkit::terminal::Key::Enter, 0);
    }
  }
  requestActiveTabFocus();
}

}  // namespace corvane::ui
