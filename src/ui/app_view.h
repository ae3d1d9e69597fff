#pragma once

#include <memory>

#include "app/app.h"
#include "toolkit/frame.h"
#include "toolkit/theme.h"
#include "toolkit/window.h"

namespace corvane::ui {

// Everything behind the main window: the view state of the workspace and the per-frame build
// of the whole window. Lives on the UI thread.
struct AppView {
  app::App* app = nullptr;
  toolkit::Theme theme;

  float sidebarWidth = 240;
  bool sidebarCollapsed = false;
  int sidebarTab = 0;  // 0 hosts, 1 files

  bool showHiddenFiles = false;
  bool autoRefreshFiles = true;

  bool windowFocused = true;
  toolkit::RemoveListener windowFocusOff;
  toolkit::RemoveListener windowBlurOff;
  toolkit::Window* window = nullptr;

  bool quitConfirmed = false;
  bool aboutModalOpen = false;
  bool settingsModalOpen = false;
  int settingsTab = 0;

  // Builds one frame of the window.
  void View(toolkit::Frame& f);
  // Binds the view to the window's focus events; an earlier window's listeners go.
  void AttachWindow(toolkit::Window* w);
  void ToggleSidebar();
  // True when the program may quit now.
  bool ConfirmQuit();
  // Disconnects every session and resets the workspace, as the window goes.
  void CloseAll();
  void setWindowFocused(bool focused);

 private:
  void renderSidebar(toolkit::Frame& f, const toolkit::Theme& t);
  void renderSidebarHeader(toolkit::Frame& f, const toolkit::Theme& t);
  void renderSidebarTabSwitch(toolkit::Frame& f, const toolkit::Theme& t);
  void renderSidebarFooter(toolkit::Frame& f, const toolkit::Theme& t);
  void renderWorkspace(toolkit::Frame& f);
  void renderStatusBar(toolkit::Frame& f, const toolkit::Theme& t);
};

// Builds the view over the application: its stored settings and the theme they name. The
// application may have no storage; the defaults apply then.
std::unique_ptr<AppView> NewAppView(app::App* app);

}  // namespace corvane::ui
