#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/util/error.h"
#include "session/terminal_session.h"

namespace corvane::ui {

// What a background creation hands back to the UI thread.
struct createFileResult {
  std::uint64_t seq = 0;
  std::string fullPath;
  std::string cleanName;
  std::optional<util::Error> err;
};

// The new file / new folder dialog. Everything but the result slot lives on the UI thread; the
// slot is shared with the creation's thread, which may finish after the view is gone.
struct CreateEntryState {
  bool createFileModalOpen = false;
  bool createFileIsDir = false;
  std::shared_ptr<session::TerminalSession> createFileSession;
  std::string createFileDir;
  std::string createFileName;
  std::string createFileErrorMsg;
  bool createFileBusy = false;
  // Enter ends the field's editing: after a refused submission it takes the keyboard back.
  bool refocusName = false;
  // Opening, closing and each submission count up: a result of an older request is dropped.
  std::uint64_t createFileReqSeq = 0;

  struct ResultSlot {
    std::mutex createFileMu;
    std::optional<createFileResult> createFilePendingResult;  // under createFileMu
  };
  std::shared_ptr<ResultSlot> slot = std::make_shared<ResultSlot>();

  // Empties the slot: whatever lies there belongs to a request given up on.
  void clearPending() {
    std::lock_guard lock(slot->createFileMu);
    slot->createFilePendingResult.reset();
  }
};

}  // namespace corvane::ui
