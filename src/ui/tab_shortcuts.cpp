/*
 * Turns the window's tab chords into actions on the tab list and holds the helpers for stepping
 * through and reordering tabs. Both helpers treat index 0, the overview, specially: stepping can
 * reach it, moving cannot displace it.
 */
#include "ui/tab_shortcuts.h"

#include <utility>

#include "toolkit/input.h"
#include "ui/app_view.h"

namespace corvane::ui {

void AppView::tabShortcuts(toolkit::Frame& f) {
  using toolkit::Key;
  using toolkit::ModCtrl;
  using toolkit::ModShift;
  const unsigned ctrlShift = ModCtrl | ModShift;
  while (toolkit::Shortcut(f, ctrlShift, Key::T)) {
    openNewLocalTerminal();
  }
  while (toolkit::Shortcut(f, ctrlShift, Key::W)) {
    closeTab(activeTabIndex);
  }
  while (toolkit::Shortcut(f, ModCtrl, Key::PageUp)) {
    showNeighbourTab(-1);
  }
  while (toolkit::Shortcut(f, ModCtrl, Key::PageDown)) {
    showNeighbourTab(1);
  }
  while (toolkit::Shortcut(f, ctrlShift, Key::PageUp)) {
    moveTab(activeTabIndex, -1);
  }
  while (toolkit::Shortcut(f, ctrlShift, Key::PageDown)) {
    moveTab(activeTabIndex, 1);
  }
}

void AppView::showNeighbourTab(int step) {
  const int count = static_cast<int>(tabs.size());
  if (count > 1) {
    // Adding count before the second remainder keeps a step left of 0 positive: with 4 tabs, 0 - 1
    // gives 3.
    switchActivePaneToTab(((activeTabIndex + step) % count + count) % count);
  }
}

bool AppView::moveTab(int tabIndex, int step) {
  const int to = tabIndex + step;
  const int count = static_cast<int>(tabs.size());
  // The overview stays first.
  if (tabIndex < 1 || tabIndex >= count || to < 1 || to >= count) {
    return false;
  }
  std::swap(tabs[static_cast<size_t>(tabIndex)], tabs[static_cast<size_t>(to)]);
  // Slots and the active index hold positions, not tabs, so both must swap along with the two tabs
  // or they would show the wrong one.
  auto follow = [&](int& index) {
    index = index == tabIndex ? to : index == to ? tabIndex : index;
  };
  for (int& slot : paneTabIndices) {
    follow(slot);
  }
  follow(activeTabIndex);
  // Panes show their tabs in tab order, so a tab moved past another's takes that pane.
  rebalancePanes();
  requestActiveTabFocus();
  return true;
}

// Gives null unless the active tab is a terminal on this machine, which openNewLocalTerminal takes
// as having no directory to start from.
std::shared_ptr<session::TerminalSession> AppView::activeLocalTerminal() const {
  if (activeTabIndex < 1 || activeTabIndex >= static_cast<int>(tabs.size())) {
    return nullptr;
  }
  const WorkspaceTab& tab = tabs[static_cast<size_t>(activeTabIndex)];
  return tab.Type == TabTypeTerminal && tab.Session && tab.Session->isLocal() ? tab.Session
                                                                              : nullptr;
}

}  // namespace corvane::ui
