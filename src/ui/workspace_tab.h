#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "session/editor_file.h"
#include "session/terminal_session.h"
#include "toolkit/color.h"
#include "toolkit/geometry.h"
#include "toolkit/layout.h"

namespace corvane::ui {

enum WorkspaceTabType {
  TabTypeOverview = 0,
  TabTypeTerminal = 1,
  TabTypeEditor = 2,
};

// One tab of the workspace, held by value in display order.
struct WorkspaceTab {
  WorkspaceTabType Type = TabTypeOverview;
  std::string Title;
  bool CustomTitle = false;  // automatic re-titling leaves the tab alone
  // A terminal tab's own session; for an editor tab the session its file was opened through.
  std::shared_ptr<session::TerminalSession> Session;
  std::shared_ptr<session::EditorFile> Editor;
  // Of its terminal's bells: those shown (or left unmarked) and those noticed at all.
  std::uint64_t BellsSeen = 0;
  std::uint64_t BellsHeard = 0;
};

enum WorkspaceLayoutMode {
  LayoutSingle = 0,
  LayoutSplit2 = 1,
  LayoutGrid4 = 2,
};

// Which content had the keyboard focus handed to it last; a change hands it over again.
struct focusKey {
  int tabIndex = 0;
  int paneIndex = 0;
  const session::TerminalSession* session = nullptr;
  const session::EditorFile* editor = nullptr;
  bool operator==(const focusKey&) const = default;
};

// An inactive tab's background, painted by the strip beneath the tab items.
struct tabBackground {
  toolkit::Rect rect;
  toolkit::Color color;
};

// The tab strip between frames: how far its tabs are scrolled, and whether the active tab still
// has to be brought into view.
struct TabStripState {
  toolkit::SideScroll scroll;
  bool arrows = false;  // the tabs did not fit, and the strip shows its scroll arrows
  // This pass lays the strip out with the arrows of the pass before, so what it measures holds.
  bool steady = true;
  // What the strip last followed; a change brings the active tab into view.
  struct Followed {
    int active = -1;
    size_t count = 0;
    float content = 0;  // the tabs' width and their room, rounded
    float view = 0;
    bool operator==(const Followed&) const = default;
  };
  Followed followed;
  bool revealPending = false;
  bool activeInView = false;  // the last pass found the active tab shown whole
};

inline WorkspaceTab OverviewTab() {
  WorkspaceTab tab;
  tab.Title = "概览";
  return tab;
}

}  // namespace corvane::ui
