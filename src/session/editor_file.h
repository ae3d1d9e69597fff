#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/sftp/file_entry.h"
#include "core/transfer/save.h"
#include "session/editor_source.h"
#include "session/terminal_session.h"
#include "toolkit/editor/state.h"

namespace corvane::session {

// What the editor needs the user to decide before it goes on.
enum class EditorQuestion {
  None,
  ReloadOverEdits,  // a reload would drop unsaved edits
  ChangedOutside,   // a save found the file changed since it was read or last saved
};

// The file behind one editor tab, shared by the tab and its background load and save. Fields
// after `mu` are guarded by it; the buffer itself is edited on the UI thread only.
struct EditorFile : std::enable_shared_from_this<EditorFile> {
  EditorFile(std::shared_ptr<TerminalSession> session, const sftp::FileEntry& entry);

  // Reads the file in the background, replacing buffer and view state (unsaved edits go); the
  // latest of several reloads wins. Nothing while a save runs.
  void LoadAsync();
  // A reload the user asked for: with unsaved edits it waits for their answer.
  void RequestReload();
  // The user agreed to read a large local file: the next load reads it.
  void AgreeToLargeSize();
  // Writes the buffer back in the background; nothing while loading, saving, binary, refused or
  // empty.
  // A file changed by someone else since it was read or saved is left alone and asked about.
  // UI thread: the text is taken here.
  void Save();
  // Saves over a change made by someone else.
  void Overwrite();
  // The question waiting for the user, now handed over.
  EditorQuestion TakeQuestion();
  bool consumePendingFocus();
  // The view state of the file's `view`-th view: 0 is State; tabs of the file shown side by side
  // get views of their own (cursor, selection, scrolling) over the one buffer. UI thread.
  std::shared_ptr<toolkit::editor::State> ViewState(size_t view);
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
  ReadRefusal Refusal = ReadRefusal::None;
  std::int64_t RefusedSize = 0;
  bool IsBinary = false;
  bool Saving = false;
  std::string SaveNotice;
  std::string SaveErr;
  bool pendingFocus = false;

  // How many views drew the file in this frame, counted from 0 at each frame's start; the UI
  // thread's alone.
  size_t viewsDrawn = 0;

  // Stand-in for the clock of the save notice, so tests read a known time; unset normally.
  std::function<std::string()> testClockText;

 private:
  struct Loaded {
    std::shared_ptr<toolkit::editor::Buffer> buffer;
    std::shared_ptr<toolkit::editor::State> state;
    std::string language;
  };
  void finishLoad(util::Result<ReadOutcome> read, std::uint64_t load);
  Loaded prepare(const std::string& content);
  std::shared_ptr<toolkit::editor::State> makeState(
      std::shared_ptr<toolkit::editor::Buffer> buffer);
  void save(bool overwrite);
  // Background: writes unless the file changed since `expected`; the stamp after writing.
  void writeUnlessChanged(const std::string& text, std::uint64_t revision,
                          std::optional<FileStamp> expected);
  void finishSave(util::Result<transfer::SaveMethod> saved, std::uint64_t revision,
                  std::optional<FileStamp> written);

  // Guarded by mu.
  std::uint64_t loads = 0;  // loads started
  bool largeAgreed = false;
  std::optional<FileStamp> stamp;  // as read or last written; unknown: nothing to compare
  EditorQuestion question = EditorQuestion::None;
  std::vector<std::shared_ptr<toolkit::editor::State>> otherViews;
};

// True when a zero byte stands within the first 1024 bytes.
bool LooksBinary(std::string_view content);

// The editor tab's font: the first of these that is installed.
inline constexpr const char* kEditorFontFamily =
    "Maple Mono NF, SF Mono, Menlo, Cascadia Mono, monospace";

}  // namespace corvane::session
