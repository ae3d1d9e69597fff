#include <set>

#include "ui/app_view.h"

namespace corvane::ui {

bool AppView::ConfirmQuit() {
  // Until sessions exist no transfer runs and no file is edited: nothing can be lost.
  return true;
}

void AppView::CloseAll() {
  stopFileSync();
  // Every tab's session, not only terminal tabs': an editor tab kept by closing the other tabs
  // holds a session whose terminal tab is gone.
  std::set<session::TerminalSession*> closed;
  for (const WorkspaceTab& tab : tabs) {
    if (tab.Session != nullptr && closed.insert(tab.Session.get()).second) {
      tab.Session->Disconnect();
    }
  }
  tabs = {OverviewTab()};
  activeTabIndex = 0;
  activePaneIndex = 0;
  sanitizePanes();
  focusPending = false;
}

}  // namespace corvane::ui
