/*
 * Keeps the file sync controller informed of which session and directory the view is showing.
 * Changes from the view and from session hooks meet in the link's snapshot, and one thread at a
 * time passes the newest snapshot on.
 */
#include "ui/file_sync_glue.h"

#include <utility>

#include "ui/app_view.h"

namespace corvane::ui {

void FileSyncLink::applyFileSyncTarget(const session::fileSyncTarget& target) {
  updateFileSyncTarget([&](session::fileSyncTarget& newest) {
    // An unchanged target stops here, so repeating the same state costs a comparison and does not
    // reach the controller.
    if (newest == target) {
      return false;
    }
    newest = target;
    return true;
  });
}

void FileSyncLink::updateFileSyncTarget(
    const std::function<bool(session::fileSyncTarget&)>& change) {
  {
    // `change` runs with this mutex held and must not update the target itself.
    std::lock_guard lock(fileSyncSnapshotMu);
    if (!change(snapshot)) {
      return;
    }
    ++snapshotVersion;
    if (handingOver) {
      return;  // the thread handing over takes this one once the controller has its own
    }
    handingOver = true;
  }
  handOverNewest();
}

// If versions 6 and 7 are made while 5 is being handed over, the next round takes 7 directly and 6
// is skipped.
void FileSyncLink::handOverNewest() {
  for (;;) {
    session::fileSyncTarget next;
    {
      std::lock_guard lock(fileSyncSnapshotMu);
      // Checked and cleared under one lock: an update arrives either before, and is seen here, or
      // after, and starts its own handover.
      if (handedVersion == snapshotVersion) {
        handingOver = false;
        return;
      }
      next = snapshot;
      handedVersion = snapshotVersion;
    }
    controller->SyncState(next);
  }
}

void FileSyncLink::onSessionDirChanged(session::TerminalSession& s, const std::string& dir) {
  // Asked before updateFileSyncTarget takes the snapshot's mutex, so the session is not called
  // under it.
  const bool connected = s.isConnected();
  updateFileSyncTarget([&](session::fileSyncTarget& newest) {
    if (newest.Session.get() != &s) {
      return false;
    }
    newest.Dir = dir;
    newest.Connected = connected;
    return true;
  });
}

void AppView::ensureFileSync() {
  if (!fileSync->controller) {
    fileSync->controller = session::newFileSyncController();
  }
}

void AppView::syncFileWatcherFromUI() {
  ensureFileSync();
  session::fileSyncTarget target;
  target.Enabled = autoRefreshFiles;
  target.WindowFocused = windowFocused;
  target.PanelVisible = !sidebarCollapsed && sidebarTab == 1;
  if (auto s = getActiveSession()) {
    target.Dir = s->currentDir();
    target.IsLocal = s->isLocal();
    target.Connected = s->isConnected();
    // Moved last, since the lines above still use `s`.
    target.Session = std::move(s);
  }
  fileSync->applyFileSyncTarget(target);
}

// Changes the focus flag alone and leaves the rest of the snapshot as it was.
void AppView::syncFileWatcherFromSnapshot() {
  ensureFileSync();
  fileSync->updateFileSyncTarget([focused = windowFocused](session::fileSyncTarget& newest) {
    return std::exchange(newest.WindowFocused, focused) != focused;
  });
}

// The hooks capture the link and not the view. The controller must exist first, because they use
// it without a check.
void AppView::followFileSync(session::TerminalSession& s) {
  ensureFileSync();
  s.onTerminalEnter = [link = fileSync](session::TerminalSession& t) {
    link->controller->NotifyTerminalEnter(t);
  };
  s.onTerminalOutput = [link = fileSync](session::TerminalSession& t) {
    link->controller->NotifyTerminalOutput(t);
  };
  s.onDirChanged = [link = fileSync](session::TerminalSession& t, const std::string& dir) {
    link->onSessionDirChanged(t, dir);
  };
}

void AppView::stopFileSync() {
  if (fileSync->controller) {
    // The target holds its session and the session's hooks hold this link: letting go of the
    // target lets both go.
    fileSync->applyFileSyncTarget({});
    fileSync->controller->Stop();
  }
}

void AppView::setAutoRefreshFiles(bool on) {
  autoRefreshFiles = on;
  storeSwitch("auto_refresh_files", on);
  // Reads autoRefreshFiles, so it has to come after the assignment.
  syncFileWatcherFromUI();
}

}  // namespace corvane::ui
