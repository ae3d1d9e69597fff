#pragma once

#include <memory>
#include <mutex>

#include "session/file_sync.h"

namespace corvane::ui {

// What the file sync controller follows of the view, shared with the sessions' hooks, which
// run on the sessions' threads and may outlive the view.
struct FileSyncLink {
  std::shared_ptr<session::fileSyncController> controller;
  std::mutex fileSyncSnapshotMu;
  session::fileSyncTarget snapshot;  // under fileSyncSnapshotMu: the target last handed over

  // Hands the controller a target and keeps it as the snapshot the hooks start from.
  void applyFileSyncTarget(const session::fileSyncTarget& target);
  // A session's panel moved to `dir`: when it is the one followed, the controller follows it.
  void onSessionDirChanged(session::TerminalSession& s, const std::string& dir);
};

}  // namespace corvane::ui
