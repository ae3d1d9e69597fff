#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/sftp/file_entry.h"
#include "core/transfer/save.h"
#include "session/terminal_session.h"
#include "toolkit/editor/state.h"

namespace corvane::session {

// The largest remote file opened for editing, in bytes.
inline constexpr std::int64_t kRemoteEditLimit = 5 * 1024 * 1024;

// The file behind one editor tab, shared by the tab and its background load and save. Fields
// after `mu` are guarded by it; the buffer itself is edited on the UI thread only.
struct EditorFile : std::enable_shared_from_this<EditorFile> {
  EditorFile(std::shared_ptr<TerminalSession> session, const sftp::FileEntry& entry);

  // Reads the file in the background, replacing buffer and view state (unsaved edits go); the
  // latest of several reloads wins. Nothing while a save runs.
  void LoadAsync();
  // Writes the buffer back in the background; nothing while loading, saving, binary or empty.
  // UI thread: the text is taken here.
  void Save();
  bool consumePendingFocus();
  // The buffer has edits not yet saved.
  bool IsModified() const;
  // The file as the panel listed it when it was opened.
  sftp::FileEntry Entry() const;

  const std::shared_ptr<TerminalSession> Session;
  const std::string Path;
  const std::string Name;
  const std::int64_t Size;

  mutable std::mutex mu;
  std::shared_ptr<toolkit::editor::Buffer> Buffer;
  std::shared_ptr<toolkit::editor::State> State;
  std::string Language;
  bool Loading = false;
  std::string LoadErr;
  bool IsBinary = false;
  bool Saving = false;
  std::string SaveNotice;
  std::string SaveErr;
  bool pendingFocus = false;

  // Stand-in for the clock of the save notice, so tests read a known time; unset normally.
  std::function<std::string()> testClockText;

 private:
  struct Loaded {
    std::shared_ptr<toolkit::editor::Buffer> buffer;
    std::shared_ptr<toolkit::editor::State> state;
    std::string language;
  };
  void finishLoad(util::Result<std::string> content, std::uint64_t load);
  Loaded prepare(const std::string& content);

  std::uint64_t loads = 0;  // loads started; guarded by mu
  void finishSave(util::Result<transfer::SaveMethod> saved, std::uint64_t revision);
};

// True when a zero byte stands within the first 1024 bytes.
bool LooksBinary(std::string_view content);

// The editor tab's font: the first of these that is installed.
inline constexpr const char* kEditorFontFamily =
    "Maple Mono NF, SF Mono, Menlo, Cascadia Mono, monospace";

}  // namespace corvane::session
