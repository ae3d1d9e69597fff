// The workspace outlives a restart: kept in the settings as the program quits, brought back at
// the next start with every session started afresh.
#include <algorithm>
#include <filesystem>
#include <map>

#include "core/util/log.h"
#include "session/local_programs.h"
#include "ui/app_view.h"
#include "ui/workspace_memory.h"

namespace corvane::ui {
namespace {

constexpr std::string_view kWorkspaceSetting = "workspace";

// What the tab shows; `sessionOf` is the kept position of the tab that owns its session.
KeptTab keepTab(const WorkspaceTab& tab, int sessionOf) {
  const std::shared_ptr<const model::Host> host = tab.Session->CurrentHost();
  KeptTab kept;
  kept.hostID = host->ID;
  kept.local = model::IsLocal(*host);
  kept.title = tab.Title;
  kept.customTitle = tab.CustomTitle;
  kept.sessionOf = sessionOf;
  if (tab.Type == TabTypeEditor) {
    kept.kind = KeptTab::Kind::Editor;
    kept.path = tab.Editor->Path;
  } else if (kept.local) {
    kept.dir = session::TerminalWorkingDir(*tab.Session);
  }
  return kept;
}

bool keepable(const WorkspaceTab& tab) {
  return tab.Session != nullptr &&
         (tab.Type == TabTypeTerminal || (tab.Type == TabTypeEditor && tab.Editor != nullptr));
}

// Tabs are kept by position, 0 being the overview. A session is owned by its terminal tab, or
// by the first editor tab opened through it when no terminal tab shows it any more.
KeptWorkspace captureWorkspace(const std::vector<WorkspaceTab>& tabs, int activeTab, int layout,
                               int activePane, const std::array<int, 4>& panes) {
  std::vector<int> position(tabs.size(), -1);
  position[0] = 0;
  std::map<const session::TerminalSession*, int> owner;
  int next = 1;
  for (size_t i = 1; i < tabs.size(); ++i) {
    if (keepable(tabs[i])) {
      position[i] = next++;
    }
  }
  for (int pass = 0; pass < 2; ++pass) {  // terminals first: they own the sessions they show
    for (size_t i = 1; i < tabs.size(); ++i) {
      if (position[i] > 0 && (tabs[i].Type == TabTypeTerminal) == (pass == 0)) {
        owner.try_emplace(tabs[i].Session.get(), position[i]);
      }
    }
  }
  KeptWorkspace kept;
  for (size_t i = 1; i < tabs.size(); ++i) {
    if (position[i] > 0) {
      kept.tabs.push_back(keepTab(tabs[i], owner.at(tabs[i].Session.get())));
    }
  }
  auto keptAt = [&](int index) {
    return index >= 0 && index < static_cast<int>(tabs.size()) ? position[index] : -1;
  };
  kept.activeTab = std::max(keptAt(activeTab), 0);
  kept.layout = layout;
  kept.activePane = activePane;
  for (size_t pane = 0; pane < panes.size(); ++pane) {
    kept.panes[pane] = keptAt(panes[pane]);
  }
  return kept;
}

std::shared_ptr<const model::Host> savedHost(const app::App* app, const KeptTab& tab) {
  if (app == nullptr) {
    return nullptr;
  }
  for (const auto& host : app->Hosts) {
    if (host->ID == tab.hostID && model::IsLocal(*host) == tab.local) {
      return host;
    }
  }
  return nullptr;
}

// A kept tab over the session it comes back with; an editor's file is read once that session
// can read it.
WorkspaceTab restoredTab(const KeptTab& kept, const std::shared_ptr<session::TerminalSession>& s) {
  WorkspaceTab tab;
  tab.Session = s;
  tab.Title = kept.title;
  tab.CustomTitle = kept.customTitle;
  tab.Type = kept.kind == KeptTab::Kind::Terminal ? TabTypeTerminal : TabTypeEditor;
  if (tab.Type == TabTypeEditor) {
    sftp::FileEntry entry;
    entry.Path = kept.path;
    entry.Name = std::filesystem::path(kept.path).filename().string();
    tab.Editor = std::make_shared<session::EditorFile>(s, entry);
    tab.Editor->AgreeToLargeSize();  // the user opened it before
    std::lock_guard lock(tab.Editor->mu);
    tab.Editor->Loading = true;
  }
  return tab;
}

}  // namespace

void AppView::Quit() {
  // Quitting may pass here twice (the quit request, then the window's close): the second time
  // finds the workspace already emptied.
  if (!std::exchange(workspaceKept, true) && app != nullptr && app->Store != nullptr &&
      restoreWorkspace) {
    const std::string kept = EncodeWorkspace(captureWorkspace(
        tabs, activeTabIndex, static_cast<int>(layoutMode), activePaneIndex, paneTabIndices));
    if (auto saved = app->Store->SetSetting(std::string(kWorkspaceSetting), kept); !saved) {
      util::log::Warning("failed to keep the workspace: " + saved.error().Message());
    }
  }
  CloseAll();
}

void AppView::RestoreWorkspace() {
  if (app == nullptr || app->Store == nullptr || !restoreWorkspace) {
    return;
  }
  const auto kept = DecodeWorkspace(app->Store->GetSetting(std::string(kWorkspaceSetting), ""));
  if (!kept) {
    return;
  }
  const int count = static_cast<int>(kept->tabs.size());
  // Each session is made as its first tab comes back, so it takes a colour of its own.
  std::vector<std::shared_ptr<session::TerminalSession>> sessions(count + 1);
  auto sessionOf = [&](int owner) {
    const KeptTab& tab = kept->tabs[owner - 1];
    const auto host = tab.local ? LocalHost(app) : savedHost(app, tab);
    if (sessions[owner] == nullptr && host != nullptr) {
      sessions[owner] = newHostSession(host);
      if (tab.local && !tab.dir.empty()) {
        sessions[owner]->startDir = [dir = tab.dir] { return dir; };
      }
    }
    return sessions[owner];
  };
  std::vector<int> index(count + 1, -1);
  index[0] = 0;
  for (int at = 1; at <= count; ++at) {
    const KeptTab& tab = kept->tabs[at - 1];
    const bool ownSession =
        tab.kind == KeptTab::Kind::Terminal || tab.sessionOf < 1 || tab.sessionOf > count;
    if (auto s = sessionOf(ownSession ? at : tab.sessionOf)) {
      index[at] = static_cast<int>(tabs.size());
      tabs.push_back(restoredTab(tab, s));
      if (tabs.back().Editor != nullptr) {
        editorsAwaitingSession.push_back(tabs.back().Editor);
      }
    }
  }
  applyKeptLayout(*kept, index);
  for (const auto& s : sessions) {
    if (s != nullptr) {
      s->Start();
    }
  }
}

// `index` maps kept positions to the tabs they came back as (-1: not brought back).
void AppView::applyKeptLayout(const KeptWorkspace& kept, const std::vector<int>& index) {
  auto mapped = [&](int at) {
    return at >= 0 && at < static_cast<int>(index.size()) ? index[at] : -1;
  };
  layoutMode = static_cast<WorkspaceLayoutMode>(std::clamp(kept.layout, 0, 2));
  activeTabIndex = std::max(mapped(kept.activeTab), 0);
  activePaneIndex = std::clamp(kept.activePane, 0, getPaneCount() - 1);
  for (size_t pane = 0; pane < paneTabIndices.size(); ++pane) {
    paneTabIndices[pane] = mapped(kept.panes[pane]);
  }
  sanitizePanes();
  for (const WorkspaceTab& tab : tabs) {
    if (tab.Session != nullptr) {
      updateHostTabTitles(tab.Session->Host->ID);
    }
  }
  focusPending = true;
}

// A restored editor reads its file once its session can: at once for a local file, once
// connected for a remote one; one whose tab closed meanwhile is forgotten.
void AppView::loadRestoredEditors() {
  std::erase_if(editorsAwaitingSession, [this](const std::shared_ptr<session::EditorFile>& file) {
    const bool shown =
        std::ranges::any_of(tabs, [&](const WorkspaceTab& tab) { return tab.Editor == file; });
    if (shown && !file->Session->isLocal() && !file->Session->isConnected()) {
      return false;
    }
    if (shown) {
      file->LoadAsync();
    }
    return true;
  });
}

}  // namespace corvane::ui
