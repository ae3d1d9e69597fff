/*
 * Connects the sidebar's file panel and the file related switches to the application view. With an
 * active session the panel is drawn by the explorer, whose callbacks lead back into the view;
 * otherwise a hint leads to the host list. A switch is changed in the view first, then in the open
 * sessions where they have a field for it, and is finally written to the store.
 */
#include "core/util/log.h"
#include "toolkit/icons.h"
#include "toolkit/layout.h"
#include "toolkit/text.h"
#include "ui/app_view.h"
#include "ui/buttons.h"
#include "ui/file_explorer.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace corvane::ui {
namespace {

using toolkit::Align;
using toolkit::Edges;
using toolkit::Element;
using toolkit::Style;

}  // namespace

void AppView::renderSidebarFilePanel(toolkit::Frame& f, const toolkit::Theme& t) {
  auto s = getActiveSession();
  if (s) {
    FileExplorerCallbacks callbacks;
    // The session is captured by value, so an action goes to the session drawn here instead of one
    // looked up again at the click.
    callbacks.openFile = [this, s](const sftp::FileEntry& entry) { openFileInEditor(s, entry); };
    callbacks.newFile = [this, s] { openCreateEntryModal(s, false); };
    callbacks.newFolder = [this, s] { openCreateEntryModal(s, true); };
    callbacks.setShowHidden = [this](bool show) { setShowHiddenFiles(show); };
    RenderSidebarFileExplorer(f, t, *s, callbacks);
    return;
  }
  Style column;
  column.grow = 1;
  column.gap = 3 * spacing(t);
  column.padding = Edges::All(4 * spacing(t));
  column.align = Align::Center;
  column.justify = toolkit::Justify::Center;
  toolkit::Column(f, column, [&](const Element&) {
    toolkit::IconView(f, Icons().iconFolder, {32, 32}, t.TextMuted);
    Style texts;
    texts.gap = spacing(t);
    texts.align = Align::Center;
    toolkit::Column(f, texts, [&](const Element&) {
      toolkit::Text(f, "暂无活跃终端连接", {.size = 13, .bold = true, .color = t.TextMuted});
      toolkit::Text(f, "请在主机列表中连接服务器以浏览文件。",
                    {.size = 11, .color = t.TextMuted, .wrap = true, .centerLines = true});
    });
    // Tab 0 is the host list the button names; syncFileWatcherFromUI takes tab 1 for the file
    // panel.
    if (primaryButton(f, "前往主机列表").Clicked) {
      sidebarTab = 0;
    }
  });
}

// Reached from the explorer's menu through setShowHidden, which is how a choice made in one
// session's panel applies to the sessions of all tabs.
void AppView::setShowHiddenFiles(bool show) {
  showHiddenFiles = show;
  setOnEverySession(&session::TerminalSession::ShowHidden, show);
  storeSwitch("show_hidden_files", show);
}

void AppView::setFollowTerminalDir(bool on) {
  followTerminalDir = on;
  setOnEverySession(&session::TerminalSession::FollowShellDir, on);
  storeSwitch("follow_terminal_dir", on);
}

void AppView::setReturnToShellDir(bool on) {
  returnToShellDir = on;
  setOnEverySession(&session::TerminalSession::ReturnToShellDir, on);
  storeSwitch("return_to_shell_dir", on);
}

// No session field goes with this switch, so it is just kept in the view and stored.
void AppView::setRestoreWorkspace(bool on) {
  restoreWorkspace = on;
  storeSwitch("restore_workspace", on);
}

// The member pointer lets one loop serve several switches. Each session is locked by itself, and
// tabs without a session are skipped; a session held by two tabs is simply set twice.
void AppView::setOnEverySession(bool session::TerminalSession::*field, bool on) {
  for (const auto& tab : tabs) {
    if (tab.Session) {
      std::lock_guard lock(tab.Session->mu);
      (*tab.Session).*field = on;
    }
  }
}

// Without an open store the switch still applies, but is not kept. A failed write is logged and
// the switch stays as the user set it.
void AppView::storeSwitch(const std::string& key, bool on) {
  if (app == nullptr || app->Store == nullptr) {
    return;
  }
  if (auto saved = app->Store->SetSetting(key, on ? "true" : "false"); !saved) {
    util::log::Warning("failed to save " + key + ": " + saved.error().Message());
  }
}

void AppView::chooseUploadPaths(bool folders,
                                std::function<void(const std::vector<std::string>&)> chosen) {
  toolkit::OpenFileOptions options;
  options.title = folders ? "选择要上传到服务器的文件夹" : "选择要上传到服务器的文件";
  options.acceptLabel = "上传";
  options.multiple = true;
  options.directories = folders;
  fileDialogs.Open(std::move(options),
                   [chosen = std::move(chosen)](const toolkit::FileDialogResult& result) {
                     // A result without a value and an empty selection both end here, so `chosen`
                     // can count on at least one path.
                     if (result && !result->empty()) {
                       chosen(*result);
                     }
                   });
}

}  // namespace corvane::ui
