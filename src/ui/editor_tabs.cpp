/*
 * Opens files in editor tabs and carries the questions an editor raises to the user. A file to
 * open is first looked up among the tabs, then may need consent for its size, then gets a place
 * near its host's other tabs, and openEditorTab inserts and shows it. followEditors goes through
 * the open files and turns their pending questions into message boxes, whose answers act on the
 * file later.
 */
#include <set>

#include "core/sftp/format_size.h"
#include "ui/app_view.h"

namespace corvane::ui {
namespace {

// A host typed in and never saved has no id and so no other tabs.
bool sameHost(const model::Host& a, const model::Host& b) {
  return &a == &b || (!a.ID.empty() && a.ID == b.ID);
}

// The last button must be the one that changes nothing, as it is both the default and the cancel
// button. `last` is taken before `buttons` is moved from.
toolkit::MessageBox question(std::string title, std::string message, std::string detail,
                             std::vector<std::string> buttons) {
  const int last = static_cast<int>(buttons.size()) - 1;
  return {.kind = toolkit::MessageKind::Warning,
          .title = std::move(title),
          .message = std::move(message),
          .detail = std::move(detail),
          .buttons = std::move(buttons),
          .defaultButton = last,
          .cancelButton = last};
}

}  // namespace

void AppView::openFileInEditor(const std::shared_ptr<session::TerminalSession>& s,
                               const sftp::FileEntry& entry) {
  for (int i = 1; i < static_cast<int>(tabs.size()); ++i) {
    const WorkspaceTab& tab = tabs[i];
    if (tab.Type == TabTypeEditor && tab.Session == s && tab.Editor != nullptr &&
        tab.Editor->Path == entry.Path) {
      switchActivePaneToTab(i);
      return;
    }
  }
  auto file = std::make_shared<session::EditorFile>(s, entry);
  // A file of exactly the limit opens without a question, and so does a remote file of any size.
  if (!s->isLocal() || entry.Size <= session::kLargeLocalFile) {
    openEditorTabBesideItsHost(std::move(file));
    return;
  }
  ask(question("打开大文件",
               "文件“" + entry.Name + "”大小为 " + sftp::FormatSize(entry.Size, false) +
                   "，确定要打开吗？",
               "读取较大的文件需要较长时间，并占用较多内存。", {"打开", "取消"}),
      [this, file](std::optional<int> chosen) {
        // An empty optional does not equal 0, so an answer without a choice opens nothing. The
        // consent is recorded before the tab is opened, because opening it starts the load.
        if (chosen == 0) {
          file->AgreeToLargeSize();
          openEditorTabBesideItsHost(file);
        }
      });
}

// Scans from the right, so the new tab follows the host's last one: with the host at indexes 1 and
// 3 of five tabs, `after` is 3 and the tab goes in at 4. No match leaves -1, which appends.
void AppView::openEditorTabBesideItsHost(std::shared_ptr<session::EditorFile> file) {
  int after = -1;
  for (int i = static_cast<int>(tabs.size()) - 1; i >= 1 && after < 0; --i) {
    if (tabs[i].Session != nullptr && sameHost(*tabs[i].Session->Host, *file->Session->Host)) {
      after = i;
    }
  }
  openEditorTab(std::move(file), after);
}

void AppView::openEditorTab(std::shared_ptr<session::EditorFile> file, int after) {
  // Two buffers of one file would each save over the other's edits: a second tab of the file
  // shows the buffer the first one has.
  bool shared = false;
  for (const WorkspaceTab& tab : tabs) {
    if (tab.Editor != nullptr && tab.Editor->Session == file->Session &&
        tab.Editor->Path == file->Path) {
      file = tab.Editor;
      shared = true;
      break;
    }
  }
  {
    std::lock_guard lock(file->mu);
    file->pendingFocus = true;
  }
  // A shared buffer has had its load started by the first tab, and reading it again would discard
  // its edits.
  if (!shared) {
    file->LoadAsync();
  }
  WorkspaceTab tab;
  tab.Type = TabTypeEditor;
  tab.Title = file->Name;
  tab.Session = file->Session;
  tab.Editor = std::move(file);
  const int at = after < 0 ? static_cast<int>(tabs.size()) : after + 1;
  insertTab(std::move(tab), at);
  switchActivePaneToTab(at);
}

void AppView::followEditors() {
  loadRestoredEditors();
  std::set<session::EditorFile*> seen;
  for (size_t i = 0; i < tabs.size(); ++i) {
    const std::shared_ptr<session::EditorFile> file = tabs[i].Editor;
    if (file == nullptr || !seen.insert(file.get()).second) {
      continue;
    }
    // Views are numbered from zero again, so this has to run before the frame's editors are drawn.
    // `seen` makes a buffer shown in two tabs count as one file here.
    file->viewsDrawn = 0;
    if (auto asked = file->TakeQuestion(); asked != session::EditorQuestion::None) {
      askEditorQuestion(file, asked);
    }
  }
  settleSavesBeforeClose();
}

void AppView::askEditorQuestion(const std::shared_ptr<session::EditorFile>& file,
                                session::EditorQuestion asked) {
  if (asked == session::EditorQuestion::ReloadOverEdits) {
    ask(question("重新加载", "文件“" + file->Name + "”有未保存的修改",
                 "重新加载将丢失尚未保存的修改，且无法撤销。", {"重新加载", "取消"}),
        [file](std::optional<int> chosen) {
          if (chosen == 0) {
            file->LoadAsync();
          }
        });
    return;
  }
  // Buttons answer by position: 0 overwrites, 1 reloads, and anything else leaves the edits and
  // the server's file as they are. The lambda holds a shared pointer, so the file stays alive even
  // if its tab is closed before the answer.
  ask(question(
          "保存文件", "文件已在服务器上被修改",
          "文件“" + file->Path +
              "”在打开或上次保存后已被修改。覆盖将替换这些修改；重新加载将放弃您尚未保存的修改。",
          {"覆盖", "重新加载", "取消"}),
      [file](std::optional<int> chosen) {
        if (chosen == 0) {
          file->Overwrite();
        } else if (chosen == 1) {
          file->LoadAsync();
        }
      });
}

}  // namespace corvane::ui
