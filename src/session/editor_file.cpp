/*
 * Carries one file between the disk or server and the buffer the user types in. A load and a save
 * each have two halves: the first marks its start under mu and hands the slow work to the
 * background, the second publishes the outcome under mu, and then the session is notified. File
 * access runs without the lock. Loading and Saving keep a save and a load from overlapping, and
 * the stamp kept from the last read or write lets a save notice that the file changed outside and
 * ask instead of writing.
 */
#include "session/editor_file.h"

#include <ctime>

#include "platform/background.h"

namespace corvane::session {
namespace {

constexpr size_t kBinaryProbeBytes = 1024;
constexpr float kEditorFontSize = 13;

// Runs on the background save thread, hence localtime_r with its own tm. The text needs 8
// characters and a terminator, so 16 bytes are enough.
std::string clockText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

// A file that cannot be examined is not taken as changed: the write then tells what went wrong.
bool changedSince(const TerminalSession& s, const std::string& path,
                  const std::optional<FileStamp>& expected) {
  // Overwrite passes no stamp, and after a write whose stamp could not be read there is none
  // either; both skip the comparison.
  if (!expected) {
    return false;
  }
  auto now = StampOf(s, path);
  // Any difference counts, not just a later time: a file put back to an older state has changed
  // too.
  return now && *now != *expected;
}

bool isSaveChord(const toolkit::KeyStroke& k) {
  // The modifiers are compared as a whole, so S with Ctrl and a further modifier is not a save.
  return k.key == toolkit::Key::S && (k.mods == toolkit::ModPrimary || k.mods == toolkit::ModCtrl ||
                                      k.mods == toolkit::ModSuper);
}

}  // namespace

bool LooksBinary(std::string_view content) {
  return content.substr(0, kBinaryProbeBytes).find('\0') != std::string_view::npos;
}

EditorFile::EditorFile(std::shared_ptr<TerminalSession> session, const sftp::FileEntry& entry)
    : Session(std::move(session)), Path(entry.Path), Name(entry.Name), Size(entry.Size) {}

void EditorFile::LoadAsync() {
  std::uint64_t load = 0;
  bool agreed = false;
  {
    std::lock_guard lock(mu);
    if (Saving) {
      return;  // the save marks the buffer it took saved: a reload must not replace it meanwhile
    }
    Loading = true;
    LoadErr.clear();
    Refusal = ReadRefusal::None;
    IsBinary = false;
    SaveNotice.clear();
    SaveErr.clear();
    // Numbers this load for finishLoad: once load 2 has started, the result of load 1 is dropped,
    // even if it arrives last.
    load = ++loads;
    agreed = largeAgreed;
  }
  // The shared pointer keeps the file alive until the work ends, even if its tab is closed before.
  // The object must therefore be owned by a shared_ptr.
  platform::RunInBackground("editor-load", [self = shared_from_this(), load, agreed] {
    self->finishLoad(ReadForEditing(*self->Session, self->Path, agreed), load);
    self->Session->notifyUpdate();
  });
}

void EditorFile::RequestReload() {
  {
    std::lock_guard lock(mu);
    if (Buffer && Buffer->IsModified()) {
      question = EditorQuestion::ReloadOverEdits;
      return;
    }
  }
  // Called with mu released: LoadAsync locks it itself, and std::mutex is not recursive.
  LoadAsync();
}

void EditorFile::AgreeToLargeSize() {
  std::lock_guard lock(mu);
  // Stays set for the object's life, so later reloads do not ask again.
  largeAgreed = true;
}

EditorQuestion EditorFile::TakeQuestion() {
  std::lock_guard lock(mu);
  return std::exchange(question, EditorQuestion::None);
}

void EditorFile::finishLoad(util::Result<ReadOutcome> read, std::uint64_t load) {
  const bool readable = read && read->refusal == ReadRefusal::None;
  const bool binary = readable && LooksBinary(read->content);
  Loaded loaded;
  if (readable && !binary) {
    // Built before mu is taken, so that others waiting for the lock are not held up while a large
    // text becomes a buffer.
    loaded = prepare(read->content);
  }
  std::lock_guard lock(mu);
  if (load != loads) {
    return;  // a reload asked for since: its content stands, and its end clears Loading
  }
  Loading = false;
  if (!read) {
    LoadErr = read.error().Message();
    return;
  }
  // Refused and binary files set the stamp too; a failed read has returned above and leaves the
  // former one.
  stamp = read->stamp;
  if (!readable) {
    Refusal = read->refusal;
    RefusedSize = read->stamp.size;
  } else if (binary) {
    IsBinary = true;
  } else {
    // Buffer and State are replaced under one lock because the state works on exactly this buffer.
    Buffer = std::move(loaded.buffer);
    State = std::move(loaded.state);
    Language = std::move(loaded.language);
    pendingFocus = true;
  }
}

EditorFile::Loaded EditorFile::prepare(const std::string& content) {
  Loaded loaded;
  loaded.buffer = std::make_shared<toolkit::editor::Buffer>(content);
  loaded.language = "纯文本";
  if (auto found = toolkit::editor::LanguageForFileName(Name)) {
    loaded.buffer->SetLanguage(*found);
    loaded.language = found->displayName;
  }
  loaded.state = makeState(loaded.buffer);
  return loaded;
}

std::shared_ptr<toolkit::editor::State> EditorFile::makeState(
    std::shared_ptr<toolkit::editor::Buffer> buffer) {
  // The state keeps this callback and the file keeps the state, so a shared pointer here would
  // form a cycle and neither would be freed.
  auto onKey = [weak = weak_from_this()](const toolkit::KeyStroke& k) {
    auto self = weak.lock();
    if (!self || !isSaveChord(k)) {
      return false;
    }
    self->Save();
    return true;
  };
  return std::make_shared<toolkit::editor::State>(std::move(buffer), kEditorFontFamily,
                                                  kEditorFontSize, std::move(onKey));
}

std::shared_ptr<toolkit::editor::State> EditorFile::ViewState(size_t view) {
  std::lock_guard lock(mu);
  if (view == 0 || Buffer == nullptr) {
    return State;
  }
  // View 1 uses slot 0. Asking for view 3 first grows the list to three slots, of which the first
  // two stay null until their views are asked for.
  if (otherViews.size() < view) {
    otherViews.resize(view);
  }
  auto& state = otherViews[view - 1];
  if (state == nullptr || state->buffer != Buffer) {
    state = makeState(Buffer);  // a reload brought a new buffer
  }
  return state;
}

void EditorFile::Save() {
  save(false);
}

void EditorFile::Overwrite() {
  save(true);
}

void EditorFile::save(bool overwrite) {
  std::string text;
  std::uint64_t revision = 0;
  std::optional<FileStamp> expected;
  {
    std::lock_guard lock(mu);
    // A reload that was refused leaves the old buffer, which no longer stands for the file.
    if (Loading || IsBinary || !Buffer || Saving || Refusal != ReadRefusal::None) {
      return;
    }
    // Set in the same locked step that takes the text, so a second save or a reload arriving now
    // returns at once.
    Saving = true;
    SaveNotice.clear();
    SaveErr.clear();
    text = Buffer->Text();
    // Read together with the text, so that the revision names exactly what is written.
    revision = Buffer->Revision();
    expected = overwrite ? std::nullopt : stamp;
  }
  platform::RunInBackground(
      "editor-save", [self = shared_from_this(), text = std::move(text), revision, expected] {
        self->writeUnlessChanged(text, revision, expected);
        self->Session->notifyUpdate();
      });
}

void EditorFile::writeUnlessChanged(const std::string& text, std::uint64_t revision,
                                    std::optional<FileStamp> expected) {
  if (changedSince(*Session, Path, expected)) {
    std::lock_guard lock(mu);
    // finishSave does not run on this path; left set, the flag would make every later save and
    // load return at once.
    Saving = false;
    question = EditorQuestion::ChangedOutside;
    return;
  }
  auto saved = WriteBack(*Session, Path, text);
  std::optional<FileStamp> written;
  if (saved) {
    // The write itself changed the modification time. Without a fresh stamp the next save would
    // take our own write for someone else's.
    if (auto now = StampOf(*Session, Path)) {
      written = *now;
    }
  }
  finishSave(std::move(saved), revision, written);
}

void EditorFile::finishSave(util::Result<transfer::SaveMethod> saved, std::uint64_t revision,
                            std::optional<FileStamp> written) {
  {
    std::lock_guard lock(mu);
    Saving = false;
    // A failure leaves the stamp and the buffer's unsaved mark as they were, so the save can be
    // repeated.
    if (!saved) {
      SaveErr = saved.error().Message();
      return;
    }
    stamp = written;
    // The state that was written, not the current one: edits made while saving stay unsaved.
    Buffer->MarkSaved(revision);
    SaveNotice = "已保存 " + (testClockText ? testClockText() : clockText());
    if (*saved == transfer::SaveMethod::InPlace) {
      SaveNotice += " (已直接写入原文件)";
    }
  }
  Session->triggerRefresh(fileRefreshExplicit);
}

bool EditorFile::consumePendingFocus() {
  std::lock_guard lock(mu);
  return std::exchange(pendingFocus, false);
}

sftp::FileEntry EditorFile::Entry() const {
  sftp::FileEntry entry;
  entry.Name = Name;
  entry.Path = Path;
  entry.Size = Size;
  return entry;
}

bool EditorFile::IsModified() const {
  std::lock_guard lock(mu);
  return Buffer && Buffer->IsModified();
}

}  // namespace corvane::session
