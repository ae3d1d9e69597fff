#include "ui/app_view.h"

namespace corvane::ui {
namespace {

// A host typed in and never saved has no id and so no other tabs.
bool sameHost(const model::Host& a, const model::Host& b) {
  return &a == &b || (!a.ID.empty() && a.ID == b.ID);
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
  int after = -1;
  for (int i = static_cast<int>(tabs.size()) - 1; i >= 1 && after < 0; --i) {
    if (tabs[i].Session != nullptr && sameHost(*tabs[i].Session->Host, *s->Host)) {
      after = i;
    }
  }
  openEditorTab(std::make_shared<session::EditorFile>(s, entry), after);
}

void AppView::openEditorTab(std::shared_ptr<session::EditorFile> file, int after) {
  {
    std::lock_guard lock(file->mu);
    file->pendingFocus = true;
  }
  file->LoadAsync();
  WorkspaceTab tab;
  tab.Type = TabTypeEditor;
  tab.Title = file->Name;
  tab.Session = file->Session;
  tab.Editor = std::move(file);
  const int at = after < 0 ? static_cast<int>(tabs.size()) : after + 1;
  insertTab(std::move(tab), at);
  switchActivePaneToTab(at);
}

}  // namespace corvane::ui
