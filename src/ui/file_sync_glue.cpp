#include "ui/file_sync_glue.h"

#include "core/util/log.h"
#include "ui/app_view.h"

namespace corvane::ui {

void FileSyncLink::applyFileSyncTarget(const session::fileSyncTarget& target) {
  {
    std::lock_guard lock(fileSyncSnapshotMu);
    snapshot = target;
  }
  controller->SyncState(target);
}

void FileSyncLink::onSessionDirChanged(session::TerminalSession& s, const std::string& dir) {
  session::fileSyncTarget target;
  {
    std::lock_guard lock(fileSyncSnapshotMu);
    if (snapshot.Session.get() != &s) {
      return;
    }
    target = snapshot;
  }
  target.Dir = dir;
  target.Connected = s.isConnected();
  applyFileSyncTarget(target);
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
    target.Session = std::move(s);
  }
  fileSync->applyFileSyncTarget(target);
}

void AppView::syncFileWatcherFromSnapshot() {
  ensureFileSync();
  session::fileSyncTarget target;
  {
    std::lock_guard lock(fileSync->fileSyncSnapshotMu);
    target = fileSync->snapshot;
  }
  target.WindowFocused = windowFocused;
  fileSync->applyFileSyncTarget(target);
}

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
  if (app != nullptr && app->Store != nullptr) {
    if (auto saved = app->Store->SetSetting("auto_refresh_files", on ? "true" : "false"); !saved) {
      util::log::Warning("failed to save auto_refresh_files: " + saved.error().Message());
    }
  }
  syncFileWatcherFromUI();
}

}  // namespace corvane::ui
