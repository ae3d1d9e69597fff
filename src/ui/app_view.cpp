/*
 * Creates the main view from the stored settings and builds the whole window once per frame. View
 * first takes in what happened since the last frame, such as intercepted hosts, file questions and
 * finished dialogs, then handles shortcuts, then lays out sidebar, workspace and status bar, and
 * the dialogs last. Code outside a frame asks for a new one through the redraw object, which is
 * bound to the frame's waker on the first run.
 */
#include "ui/app_view.h"

#include "platform/net_addresses.h"
#include "toolkit/input.h"
#include "toolkit/layout.h"
#include "toolkit/terminal/element.h"
#include "toolkit/widgets.h"
#include "ui/file_questions.h"
#include "ui/theme.h"

namespace corvane::ui {
namespace {

constexpr float kSidebarWidth = 240;
constexpr float kSidebarRestoreBelow = 180;

}  // namespace

// Works without an app or store: the values set here then stay as the defaults, and they also
// serve as the fallback for a setting that is not stored.
std::unique_ptr<AppView> NewAppView(app::App* app) {
  std::string style = "ghost_green";
  std::string hidden = "false";
  std::string autoRefresh = "true";
  std::string follow = "true";
  std::string returnToDir = "true";
  std::string restore = "true";
  std::string fontSize;
  TerminalSettings terminal;
  if (app != nullptr && app->Store != nullptr) {
    terminal = LoadTerminalSettings(*app->Store);
    style = app->Store->GetSetting("theme_style", style);
    hidden = app->Store->GetSetting("show_hidden_files", hidden);
    autoRefresh = app->Store->GetSetting("auto_refresh_files", autoRefresh);
    follow = app->Store->GetSetting("follow_terminal_dir", follow);
    returnToDir = app->Store->GetSetting("return_to_shell_dir", returnToDir);
    restore = app->Store->GetSetting("restore_workspace", restore);
    fontSize = app->Store->GetSetting(std::string(kTerminalFontSizeSetting), fontSize);
  }
  auto view = std::make_unique<AppView>();
  view->app = app;
  view->theme = ApplyTheme(style);
  // Off unless the stored text is exactly "true", while the four switches below are on unless it
  // is exactly "false". A stored "yes" thus leaves hidden files off but auto refresh on.
  view->showHiddenFiles = hidden == "true";
  view->autoRefreshFiles = autoRefresh != "false";
  view->followTerminalDir = follow != "false";
  view->returnToShellDir = returnToDir != "false";
  view->restoreWorkspace = restore != "false";
  view->terminalFontSize = ParseTerminalFontSize(fontSize);
  view->terminalSettings = std::move(terminal);
  view->statusBar.localIP = platform::LocalIPv4();
  return view;
}

void AppView::View(toolkit::Frame& f) {
  f.UseTheme(theme);
  const toolkit::Theme& t = theme;
  // The waker can only be had from a frame, so the binding waits for the first one and is done
  // once.
  if (!redrawBound) {
    redraw->Bind([waker = f.Waker()] { waker->Wake(); });
    fileDialogs.SetWaker(redraw);
    redrawBound = true;
  }
  takeInterceptedHosts();
  AskPendingFileQuestions(
      tabs,
      [this](const toolkit::MessageBox& box, std::function<void(std::optional<int>)> answered) {
        ask(box, std::move(answered));
      },
      [this] { return questionsOpen > 0; });
  fileDialogs.Deliver();
  followEditors();
  followSessionLogs();
  consumeCreateFileResult(f);
  // Kept for comparison at the end, since anything built below may switch the tab or pane.
  const int tabBefore = activeTabIndex;
  const int paneBefore = activePaneIndex;
  // Ctrl+B belongs to a focused terminal (tmux's prefix, readline's backward-char).
  if (toolkit::Shortcut(f, toolkit::ModCtrl | toolkit::ModShift, toolkit::Key::B) ||
      (!toolkit::TerminalHasKeyboard(f) &&
       toolkit::Shortcut(f, toolkit::ModCtrl, toolkit::Key::B))) {
    ToggleSidebar();
  }
  // Zoom and tab chords belong to the window even while a terminal or the editor has the
  // keyboard, as in other terminals.
  if (!dialogOpen()) {
    zoomShortcuts(f);
    tabShortcuts(f);
  }
  syncHostDragView();
  toolkit::Style window;
  window.grow = 1;
  window.align = toolkit::Align::Stretch;
  window.background = t.Background;
  toolkit::Column(f, window, [&](const toolkit::Element&) {
    if (sidebarCollapsed) {
      renderWorkspace(f, t);
    } else {
      toolkit::HorizontalSplitter(
          f, sidebarWidth, {.divider = palette.dividerColor},
          [&](const toolkit::Element&) { renderSidebar(f, t); },
          [&](const toolkit::Element&) { renderWorkspace(f, t); });
    }
    renderStatusBar(f, t);
  });
  renderHostFormDialog(f, t);
  renderRenameDialog(f, t);
  renderAboutBox(f, t);
  renderSettingsDialog(f, t);
  renderQuickConnectDialog(f, t);
  renderHostKeyDialog(f, t);
  renderLoginDialog(f, t);
  renderCreateFileModal(f, t);
  renderQuickCommandDialog(f, t, quickCommands, quickCommandServices());
  renderSshConfigImportDialog(f, t, sshConfigImport, app);
  renderSessionLogDialog(
      f, t, sessionLogDialog,
      [this](const std::string& start, std::function<void(const std::string&)> chosen) {
        chooseLogPath(start, std::move(chosen));
      });
  followDialogs(f);
  // Parts built before the switch still show the old tab or pane, so another frame is needed to
  // bring them in line.
  if (activeTabIndex != tabBefore || activePaneIndex != paneBefore) {
    f.RequestFrame();
  }
  syncFileWatcherFromUI();
}

void AppView::ToggleSidebar() {
  sidebarCollapsed = !sidebarCollapsed;
  syncHostDragView();
  // A sidebar dragged very narrow reopens at a usable width: 150 becomes 240, while 200 is kept.
  if (!sidebarCollapsed && sidebarWidth < kSidebarRestoreBelow) {
    sidebarWidth = kSidebarWidth;
  }
}

void AppView::AttachWindow(toolkit::Window* w) {
  // The old listeners go before the new window is taken; otherwise focus changes of a former
  // window would still reach this view. Passing null only detaches.
  if (windowFocusOff) {
    windowFocusOff();
  }
  if (windowBlurOff) {
    windowBlurOff();
  }
  windowFocusOff = nullptr;
  windowBlurOff = nullptr;
  window = w;
  fileDialogs.AttachWindow(w);
  if (w == nullptr) {
    return;
  }
  // Both listeners capture this view by pointer, so the returned removers are kept to end them on
  // the next attach.
  windowFocusOff = w->OnFocus([this] { setWindowFocused(true); });
  windowBlurOff = w->OnBlur([this] { setWindowFocused(false); });
}

void AppView::setWindowFocused(bool focused) {
  windowFocused = focused;
  syncFileWatcherFromSnapshot();
}

}  // namespace corvane::ui
