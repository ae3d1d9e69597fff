#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app.h"
#include "core/model/connect_target.h"
#include "toolkit/file_dialog.h"
#include "toolkit/frame.h"
#include "toolkit/frame_waker.h"
#include "toolkit/geometry.h"
#include "toolkit/icons.h"
#include "toolkit/message_box.h"
#include "toolkit/theme.h"
#include "toolkit/window.h"
#include "ui/close_consent.h"
#include "ui/create_entry_dialog.h"
#include "ui/file_sync_glue.h"
#include "ui/host_form.h"
#include "ui/host_key_dialog.h"
#include "ui/host_list.h"
#include "ui/jump_hosts.h"
#include "ui/login_dialog.h"
#include "ui/quick_commands.h"
#include "ui/quick_connect.h"
#include "ui/saves_before_close.h"
#include "ui/session_forwards.h"
#include "ui/session_log_dialog.h"
#include "ui/ssh_config_import.h"
#include "ui/status_bar.h"
#include "ui/sync_input.h"
#include "ui/terminal_settings.h"
#include "ui/terminal_settings_tab.h"
#include "ui/terminal_zoom.h"
#include "ui/workspace_memory.h"
#include "ui/workspace_tab.h"

namespace corvane::ui {

// What closing the window would cut off or throw away, over all tabs.
struct WorkSummary {
  int activeTransfers = 0;
  std::string speed;  // of the last session in tab order with transfers running
  std::vector<std::string> unsavedFiles;
  // Programs in the foreground of local terminals, which closing ends.
  std::vector<std::string> busyPrograms;

  // The quit question's message and detail.
  std::pair<std::string, std::string> BuildConfirmMessage() const;
};

// The host local terminals open: the saved local host, else one made up for them.
std::shared_ptr<const model::Host> LocalHost(const app::App* app);

// Everything behind the main window: the view state of the workspace and the per-frame build
// of the whole window. Lives on the UI thread.
struct AppView {
  app::App* app = nullptr;
  toolkit::Theme theme;

  float sidebarWidth = 240;
  bool sidebarCollapsed = false;
  int sidebarTab = 0;  // 0 hosts, 1 files, 2 quick commands

  int activeTabIndex = 0;
  std::vector<WorkspaceTab> tabs{OverviewTab()};
  bool tabPillReady = false;
  toolkit::Rect lastTabRect{};
  TabStripState tabStrip;
  bool showHiddenFiles = false;
  bool autoRefreshFiles = true;
  bool followTerminalDir = true;  // the file panel goes where the shell goes
  bool returnToShellDir = true;   // a reconnected shell goes back where the lost one was
  int terminalFontSize = kTerminalFontSizeDefault;
  TerminalSettings terminalSettings;
  std::vector<std::string> prevTabTitles;
  std::vector<std::string> recentHostIDs;  // most recent first
  HostListState hostList;
  StatusBarState statusBar;

  bool windowFocused = true;
  toolkit::RemoveListener windowFocusOff;
  toolkit::RemoveListener windowBlurOff;

  WorkspaceLayoutMode layoutMode = LayoutSingle;
  int activePaneIndex = 0;
  std::array<int, 4> paneTabIndices{0, 1, 2, 3};  // -1: an empty pane
  bool focusPending = false;
  std::optional<focusKey> lastFocusedTabKey;
  bool dialogUp = false;  // a dialog or the desktop's file chooser was up as the last frame ended

  HostFormState hostForm;
  toolkit::Window* window = nullptr;
  // Open-file dialogs of the desktop, answered on this thread.
  toolkit::FileDialogs fileDialogs;

  bool quitConfirmed = false;
  std::vector<SaveBeforeClose> savesBeforeClose;
  bool renameModalOpen = false;
  int renameTabIndex = 0;
  std::string renameInput;
  std::string renameDefault;
  bool aboutModalOpen = false;
  bool settingsModalOpen = false;
  int settingsTab = 0;
  TerminalSettingsTabState terminalSettingsTab;
  QuickConnectState quickConnect;
  // Shared with the sessions' host lookups, which run on their start threads.
  std::shared_ptr<JumpHostRegistry> jumpHosts = std::make_shared<JumpHostRegistry>();
  QuickCommandsState quickCommands;
  SyncInputState syncInput;
  SessionLogDialogState sessionLogDialog;
  SshConfigImportState sshConfigImport;
  // Each terminal session's port forwards panel, by the session's ID.
  std::map<std::string, SessionForwardsView> sessionForwards;
  CreateEntryState createEntry;
  HostKeyDialogState hostKeyDialog;
  LoginDialogState loginDialog;
  std::shared_ptr<FileSyncLink> fileSync = std::make_shared<FileSyncLink>();

  // Builds one frame of the window.
  void View(toolkit::Frame& f);
  // Binds the view to the window's focus events; an earlier window's listeners go.
  void AttachWindow(toolkit::Window* w);
  void ToggleSidebar();
  // True when the program may quit now. Otherwise the window closes by itself once the user
  // agrees to what quitting loses, which a question answered at once tells this call instead.
  bool ConfirmQuit();
  // Asks what quitting would lose; `quit` runs once the user agreed (and the files to save are
  // saved).
  void askToQuit(const WorkSummary& summary, std::function<void()> quit);
  WorkSummary GetWorkSummary() const;
  // Asks over the window without stopping it: the window keeps drawing (terminal output flows)
  // while the box is open, and `then` runs on the UI thread with the button chosen, or nothing
  // when the box could not be shown. Headless and without a desktop box it runs before this
  // returns.
  void ask(const toolkit::MessageBox& box, std::function<void(std::optional<int>)> then);
  int questionsOpen = 0;  // boxes asked by `ask` not answered yet
  // The checks before a close: each is true when nothing stands in the way (or the user agreed
  // before, as `consent` says). Otherwise it asks, answers false, and the close is tried again
  // through `retry` once the user agreed; without a window nothing is asked.
  bool confirmDiscardEditorTab(const session::EditorFile& editor, CloseConsent consent,
                               const CloseRetry& retry);
  bool confirmCloseSessionTab(const session::TerminalSession& s, CloseConsent consent,
                              const CloseRetry& retry);
  // Before a local terminal's foreground program is ended with its tab.
  bool confirmEndForegroundProgram(const session::TerminalSession& s, CloseConsent consent,
                                   const CloseRetry& retry);
  // The same for the programs of several tabs closed together.
  bool confirmEndForegroundPrograms(const std::vector<int>& dropped, CloseConsent consent,
                                    const CloseRetry& retry);
  // Before tabs with unsaved files are dropped together.
  bool confirmDiscardEditorTabs(const std::vector<int>& dropped, CloseConsent consent,
                                const CloseRetry& retry);
  // Asks `box`, whose first button goes ahead, and retries with `agreed` given; a box that
  // cannot be shown lets the close go ahead rather than trap the user.
  bool askBeforeClose(const toolkit::MessageBox& box, CloseConsent consent,
                      bool CloseConsent::*agreed, const CloseRetry& retry);
  // Asks about unsaved files: "保存" retries once they are saved, the second button retries
  // with their edits given up.
  bool askAboutUnsaved(const toolkit::MessageBox& box,
                       std::vector<std::shared_ptr<session::EditorFile>> files,
                       CloseConsent consent, const CloseRetry& retry);
  // Calls `close` later on the tab now at `tabIndex`, wherever it has moved by then; not at all
  // once it is gone.
  CloseRetry retryOnTab(int tabIndex, void (AppView::*close)(int, CloseConsent));
  // Saves the files, then runs `close` once all are saved (see SaveBeforeClose).
  void saveThenClose(std::vector<std::shared_ptr<session::EditorFile>> files,
                     std::function<void()> close);
  // At each frame's start: the editors' questions, their views counted afresh, and the closes
  // waiting for their saves.
  void followEditors();
  void askEditorQuestion(const std::shared_ptr<session::EditorFile>& file,
                         session::EditorQuestion question);
  void settleSavesBeforeClose();
  // Shows the tab of a file, where its save failure or question can be seen.
  void showEditorOf(const session::EditorFile& file);
  // Disconnects every session and resets the workspace, as the window goes.
  void CloseAll();
  // As the program quits: keeps the workspace for the next start when the setting asks for it,
  // then closes everything.
  void Quit();
  // Brings back the workspace the last run kept, when the setting asks for it; at start-up.
  void RestoreWorkspace();
  bool restoreWorkspace = true;  // the setting
  bool workspaceKept = false;
  // Editor tabs brought back before their session connected, read once it has.
  std::vector<std::shared_ptr<session::EditorFile>> editorsAwaitingSession;
  void loadRestoredEditors();
  void applyKeptLayout(const KeptWorkspace& kept, const std::vector<int>& index);
  void setWindowFocused(bool focused);
  // The session the current tab stands for, or none.
  std::shared_ptr<session::TerminalSession> getActiveSession() const;

  // Tabs and panes.
  void SetLayoutMode(WorkspaceLayoutMode mode);
  int getPaneCount() const;
  // "左"/"右" or "1".."4" and the pane's index, or an empty label and -1.
  std::pair<std::string, int> getTabPanePositionLabel(int tabIndex) const;
  void setActivePane(int pane);
  void switchActivePaneToTab(int tabIndex);
  void rebalancePanes();
  void sanitizePanes();
  void onTabRemoved(int removed);
  void openHostSession(std::shared_ptr<const model::Host> host);
  // A local host's shell starts where the local terminal `dirFrom` is, when there is one.
  void openNewHostSession(std::shared_ptr<const model::Host> host,
                          std::shared_ptr<session::TerminalSession> dirFrom = nullptr);
  // A session for the host with the view's hooks and settings, not started and in no tab yet.
  std::shared_ptr<session::TerminalSession> newHostSession(
      const std::shared_ptr<const model::Host>& host,
      const std::shared_ptr<session::TerminalSession>& dirFrom = nullptr);
  void openLocalTerminal();
  // Starts in the directory of the active tab's local terminal, if it is one.
  void openNewLocalTerminal();
  std::shared_ptr<session::TerminalSession> activeLocalTerminal() const;
  void updateHostTabTitles(const std::string& hostID);
  void closeTab(int tabIndex, CloseConsent consent = {});
  void closeOtherTabs(int tabIndex, CloseConsent consent = {});
  void closeTabsToRight(int tabIndex, CloseConsent consent = {});
  void duplicateTab(int tabIndex);
  // Puts a tab at `at`; the panes keep showing the tabs they showed.
  void insertTab(WorkspaceTab tab, int at);
  // The window's tab chords: new local terminal, close, previous and next, move.
  void tabShortcuts(toolkit::Frame& f);
  // Shows the tab `step` places away, round from the last to the first.
  void showNeighbourTab(int step);
  // Swaps a tab with its neighbour `step` away; the overview stays first. False when it cannot.
  bool moveTab(int tabIndex, int step);

  // Editor tabs.
  // Opens the file of a session's panel in an editor tab, or activates the one it has.
  void openFileInEditor(const std::shared_ptr<session::TerminalSession>& s,
                        const sftp::FileEntry& entry);
  // A new editor tab for a file, placed after the last tab of its host, and activated.
  void openEditorTab(std::shared_ptr<session::EditorFile> file, int after);
  // After the last tab of the file's host, or at the end.
  void openEditorTabBesideItsHost(std::shared_ptr<session::EditorFile> file);
  void openRenameModal(int tabIndex);
  void saveRenameTab();
  void requestActiveTabFocus();
  std::optional<focusKey> activeTabFocusKey() const;
  // Hands the focus to the active tab when it is not the one that had it last.
  void handOverFocus();
  // Moves a host to the front of the recently opened hosts.
  void recordRecentHost(const std::string& hostID);
  // Any dialog is open: the content below gets no keyboard focus.
  bool dialogOpen() const;
  // Gives the keyboard back to the active pane once the last dialog or file chooser is gone,
  // whichever way it went. At the end of each frame.
  void followDialogs(toolkit::Frame& f);

  // Host list.
  void renderSidebarHostList(toolkit::Frame& f, const toolkit::Theme& t);
  // True while this row is being dragged.
  bool renderHostRow(toolkit::Frame& f, const toolkit::Theme& t,
                     const std::shared_ptr<model::Host>& host);
  // Voids any drag in progress when the sidebar, its tab or the search changed.
  void syncHostDragView();
  bool validHostDrag(const std::string& dragged, std::uint64_t generation,
                     const std::string& target) const;
  // Moves `dragged` before (side -1) or after (side +1) `target` and saves the order.
  util::Status reorderHosts(const std::string& dragged, const std::string& target, int side);
  // Swaps a host with its neighbour (step -1 or +1) and saves the order.
  util::Status moveHostRelative(const std::string& hostID, int step);
  void reportHostReorder(const util::Status& result);

  // Dashboard, empty panes, status bar, about box.
  void renderInspectorDashboard(toolkit::Frame& f, const toolkit::Theme& t);
  void renderQuickActionCard(toolkit::Frame& f, const toolkit::Theme& t, const toolkit::Icon& icon,
                             std::string_view title, std::string_view description,
                             const std::function<void()>& action);
  void renderRecentHostRow(toolkit::Frame& f, const toolkit::Theme& t,
                           const std::shared_ptr<model::Host>& host);
  void renderEmptyPane(toolkit::Frame& f, const toolkit::Theme& t, int pane);
  void renderAboutBox(toolkit::Frame& f, const toolkit::Theme& t);
  // Host form.
  void openCreateModal();
  void openEditModal(const model::Host& host);
  // The host form for saving a temporary host: its address names it.
  void openSaveHostModal(const model::Host& host);
  void saveHostForm();
  // Finds out away from this thread whether a key file exists; the answer finishes the save.
  void checkKeyFile(const std::string& path);
  void consumeKeyFileCheck();
  void choosePrivateKeyFile();

  // Quick commands.
  QuickCommandServices quickCommandServices();
  // The terminal tab the active pane shows, while it has a terminal to type into.
  std::optional<int> typingTab() const;
  // Types the command into the active terminal and the panes typing there goes to, followed by
  // Enter unless it says otherwise, and gives the active terminal the keyboard.
  void runQuickCommand(const model::QuickCommand& command);
  // Points the active pane's terminal at the terminals of the panes that receive what is typed
  // there, and every other terminal at none. At each frame's start.
  void followSyncInput();
  void forgetClosedForwardPanels();

  // Session logs.
  void openSessionLogDialogFor(const std::shared_ptr<session::TerminalSession>& s);
  // Lets the user choose the log file in the desktop's save dialog.
  void chooseLogPath(const std::string& start, std::function<void(const std::string&)> chosen);
  // Ends the logs that could not be written and tells the user why; at each frame's start.
  void followSessionLogs();

  // Quick connect.
  void openQuickConnectModal();
  void openQuickConnectWithHost(const model::Host& host);
  void syncQuickConnectFieldsFromTarget();
  void submitQuickConnect();
  // Opens what a link or the command line names: the saved host it names, else a temporary host
  // opened as quick connect opens one. The dialog keeps what the user was typing in it.
  void OpenConnectTarget(const model::ConnectTarget& target);

  // Automatic refresh of the file panel on screen.
  void ensureFileSync();
  // Hands the controller what the view shows now; at the end of every frame and on changes.
  void syncFileWatcherFromUI();
  // The last target with the window's focus as it is now.
  void syncFileWatcherFromSnapshot();
  // Sets a new session's Enter, output and directory hooks; before it starts.
  void followFileSync(session::TerminalSession& s);
  void stopFileSync();
  // Turns automatic refresh on or off at once and keeps the choice.
  void setAutoRefreshFiles(bool on);

  // Settings.
  void openSettingsModal();
  void renderSettingsDialog(toolkit::Frame& f, const toolkit::Theme& t);
  void renderSettingsHeader(toolkit::Frame& f, const toolkit::Theme& t);
  void renderAppearanceSettingsTab(toolkit::Frame& f, const toolkit::Theme& t);
  void renderFilesSettingsTab(toolkit::Frame& f, const toolkit::Theme& t);
  // Switches the whole window to a style and keeps the choice.
  void setThemeStyle(std::string_view style);
  // Every terminal's profile from now on, kept for the next start.
  void setTerminalSettings(const TerminalSettings& settings);

  // Terminal zoom: the chords, steps of a point, and a size (kept within bounds) for every
  // terminal at once, kept for the next start.
  void zoomShortcuts(toolkit::Frame& f);
  void zoomTerminals(int steps);
  void setTerminalFontSize(int size);

  // File panel and the new entry dialog.
  void renderSidebarFilePanel(toolkit::Frame& f, const toolkit::Theme& t);
  // Shows or hides dot files in every open session's panel and keeps the choice.
  void setShowHiddenFiles(bool show);
  void setFollowTerminalDir(bool on);
  void setReturnToShellDir(bool on);
  void setRestoreWorkspace(bool on);
  // A file-panel switch that every open session takes at once.
  void setOnEverySession(bool session::TerminalSession::*field, bool on);
  // Keeps an on/off setting for the next start; a failure is logged.
  void storeSwitch(const std::string& key, bool on);
  void openCreateEntryModal(const std::shared_ptr<session::TerminalSession>& s, bool isDir);
  void closeCreateFileModal();
  void submitCreateFile();
  void consumeCreateFileResult(toolkit::Frame& f);
  void renderCreateFileModal(toolkit::Frame& f, const toolkit::Theme& t);
  // Lets the user choose local files or folders for a session's upload.
  void chooseUploadPaths(bool folders, std::function<void(const std::vector<std::string>&)> chosen);

  // Content area.
  // `pane` is the tile it fills, -1 in the single-pane layout.
  void renderTabContent(toolkit::Frame& f, const toolkit::Theme& t, int tabIndex, bool active,
                        const std::function<void()>& onClose,
                        const std::function<void()>& onActivate, int pane = -1);
  void renderTilePane(toolkit::Frame& f, const toolkit::Theme& t, int pane);

  // Asks the window for a frame; safe from any thread, also before a window exists.
  void requestRedraw() const { redraw->Wake(); }

 private:
  void renderSidebar(toolkit::Frame& f, const toolkit::Theme& t);
  void renderSidebarHeader(toolkit::Frame& f, const toolkit::Theme& t);
  void renderSidebarTabSwitch(toolkit::Frame& f, const toolkit::Theme& t);
  void renderSidebarFooter(toolkit::Frame& f, const toolkit::Theme& t);
  void renderWorkspace(toolkit::Frame& f, const toolkit::Theme& t);
  void renderStatusBar(toolkit::Frame& f, const toolkit::Theme& t);
  void renderContentArea(toolkit::Frame& f, const toolkit::Theme& t);
  void renderRenameDialog(toolkit::Frame& f, const toolkit::Theme& t);
  // Shows the first unanswered host key question of the open sessions, the active tab's first.
  void renderHostKeyDialog(toolkit::Frame& f, const toolkit::Theme& t);
  void pickHostKeyQuestion();
  // Likewise for the passwords, pass phrases and server prompts that logins wait on.
  void renderLoginDialog(toolkit::Frame& f, const toolkit::Theme& t);
  void pickLoginQuestion();
  // Stores the secrets that logins of saved hosts were asked to remember.
  void rememberTypedSecrets();
  // The open terminal sessions, the active tab's first.
  std::vector<std::shared_ptr<session::TerminalSession>> sessionsActiveFirst() const;
  void renderHostFormDialog(toolkit::Frame& f, const toolkit::Theme& t);
  void renderHostFormInputs(toolkit::Frame& f, const toolkit::Theme& t);
  void storedKeyTextRow(toolkit::Frame& f, const toolkit::Theme& t);
  void renderQuickConnectDialog(toolkit::Frame& f, const toolkit::Theme& t);

  // Tab strip; a close asked for in it waits in `closeRequest` until the strip is built.
  void layoutShortcuts(toolkit::Frame& f);
  void renderTabStrip(toolkit::Frame& f, const toolkit::Theme& t, int& closeRequest);
  void renderExpandButton(toolkit::Frame& f, const toolkit::Theme& t);
  void renderTabItem(toolkit::Frame& f, const toolkit::Theme& t, int i, int& closeRequest,
                     std::vector<tabBackground>& backgrounds);
  // True when the tab's title is cut short.
  bool renderTabItems(toolkit::Frame& f, const toolkit::Theme& t, int i, int& closeRequest);
  void paintTabHighlight(toolkit::Frame& f, const toolkit::Theme& t,
                         const std::vector<tabBackground>& backgrounds);
  std::string tabTooltip(int i) const;
  void renderNewTabButton(toolkit::Frame& f, const toolkit::Theme& t);
  void renderTabContextMenu(toolkit::Frame& f, int i, int& closeRequest);
  void renderLayoutSwitcher(toolkit::Frame& f, const toolkit::Theme& t);
  void renderLayoutBtn(toolkit::Frame& f, const toolkit::Theme& t, WorkspaceLayoutMode mode,
                       const toolkit::Icon& icon, std::string_view tooltip);
  // Hosts that a typed `ssh` command asked for, handed from a session's thread to this one.
  void takeInterceptedHosts();

  std::shared_ptr<toolkit::FrameWaker> redraw = std::make_shared<toolkit::FrameWaker>();
  bool redrawBound = false;
  // Shared with the sessions' hooks, which may outlive this view on their own threads.
  struct InterceptedHosts {
    std::mutex mu;
    std::vector<model::Host> hosts;  // under mu
  };
  std::shared_ptr<InterceptedHosts> intercepted = std::make_shared<InterceptedHosts>();
};

// Builds the view over the application: its stored settings and the theme they name. The
// application may have no storage; the defaults apply then.
std::unique_ptr<AppView> NewAppView(app::App* app);

}  // namespace corvane::ui
