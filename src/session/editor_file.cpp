#include "session/editor_file.h"

#include <ctime>

#include "platform/background.h"
#include "platform/files.h"

namespace corvane::session {
namespace {

constexpr size_t kBinaryProbeBytes = 1024;
constexpr float kEditorFontSize = 13;

std::string clockText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

util::Result<std::string> readContent(const TerminalSession& s, const std::string& path) {
  if (s.isLocal()) {
    auto content = platform::ReadWholeFile(path);
    if (!content) {
      return util::Fail("读取本地文件失败: " + content.error());
    }
    return std::move(*content);
  }
  std::shared_ptr<sftp::Client> client;
  {
    std::lock_guard lock(s.mu);
    client = s.SFTPClient;
  }
  if (!client) {
    return util::Fail("SFTP 文件通道未连接");
  }
  return client->ReadFile(path, kRemoteEditLimit);
}

util::Result<transfer::SaveMethod> writeContent(const TerminalSession& s, const std::string& path,
                                                const std::string& text) {
  if (s.isLocal()) {
    return transfer::SaveLocalFile(path, text);
  }
  std::shared_ptr<sftp::Client> client;
  {
    std::lock_guard lock(s.mu);
    client = s.SFTPClient;
  }
  if (!client) {
    return util::Fail("SFTP 服务未连接");
  }
  return transfer::SaveRemoteFile(*client, path, text);
}

bool isSaveChord(const toolkit::KeyStroke& k) {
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
  {
    std::lock_guard lock(mu);
    if (Saving) {
      return;  // the save marks the buffer it took saved: a reload must not replace it meanwhile
    }
    Loading = true;
    LoadErr.clear();
    IsBinary = false;
    SaveNotice.clear();
    SaveErr.clear();
    load = ++loads;
  }
  platform::RunInBackground("editor-load", [self = shared_from_this(), load] {
    self->finishLoad(readContent(*self->Session, self->Path), load);
    self->Session->notifyUpdate();
  });
}

void EditorFile::finishLoad(util::Result<std::string> content, std::uint64_t load) {
  const bool binary = content && LooksBinary(*content);
  Loaded loaded;
  if (content && !binary) {
    loaded = prepare(*content);
  }
  std::lock_guard lock(mu);
  if (load != loads) {
    return;  // a reload asked for since: its content stands, and its end clears Loading
  }
  Loading = false;
  if (!content) {
    LoadErr = content.error().Message();
  } else if (binary) {
    IsBinary = true;
  } else {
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
  auto onKey = [weak = weak_from_this()](const toolkit::KeyStroke& k) {
    auto self = weak.lock();
    if (!self || !isSaveChord(k)) {
      return false;
    }
    self->Save();
    return true;
  };
  loaded.state = std::make_shared<toolkit::editor::State>(loaded.buffer, kEditorFontFamily,
                                                          kEditorFontSize, std::move(onKey));
  return loaded;
}

void EditorFile::Save() {
  std::string text;
  std::uint64_t revision = 0;
  {
    std::lock_guard lock(mu);
    if (Loading || IsBinary || !Buffer || Saving) {
      return;
    }
    Saving = true;
    SaveNotice.clear();
    SaveErr.clear();
    text = Buffer->Text();
    revision = Buffer->Revision();
  }
  platform::RunInBackground(
      "editor-save", [self = shared_from_this(), text = std::move(text), revision] {
        self->finishSave(writeContent(*self->Session, self->Path, text), revision);
        self->Session->notifyUpdate();
      });
}

void EditorFile::finishSave(util::Result<transfer::SaveMethod> saved, std::uint64_t revision) {
  {
    std::lock_guard lock(mu);
    Saving = false;
    if (!saved) {
      SaveErr = saved.error().Message();
      return;
    }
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
