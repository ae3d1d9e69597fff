#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "session/file_sync.h"

namespace corvane::ui {

// What the file sync controller follows of the view, shared with the sessions' hooks, which
// run on the sessions' threads and may outlive the view.
//
// Targets are handed to the controller one at a time, and always the newest last: the UI
// thread's frame, the window's focus changes and the sessions' directory changes race to
// change the target, and a target taken earlier must never overtake a later one on its way in.
struct FileSyncLink {
  std::shared_ptr<session::fileSyncController> controller;
  std::mutex fileSyncSnapshotMu;
  // Under fileSyncSnapshotMu: the newest target, what the hooks start from.
  session::fileSyncTarget snapshot;

  // Makes `target` the newest and hands it over.
  void applyFileSyncTarget(const session::fileSyncTarget& target);
  // Changes the newest target in place, under the lock, and hands the result over; `change`
  // returns false when it changed nothing.
  void updateFileSyncTarget(const std::function<bool(session::fileSyncTarget&)>& change);
  // A session's panel moved to `dir`: when it is the one followed, the controller follows it.
  void onSessionDirChanged(session::TerminalSession& s, const std::string& dir);

 private:
  // Hands targets to the controller until it has the newest; only one thread does at a time.
  void handOverNewest();

  std::uint64_t snapshotVersion = 0;  // under fileSyncSnapshotMu: counts the targets made
  std::uint64_t handedVersion = 0;    // under fileSyncSnapshotMu: the one the controller has
  bool handingOver = false;           // under fileSyncSnapshotMu
};

}  // namespace corvane::ui
