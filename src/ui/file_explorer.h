#pragma once

#include <functional>

#include "core/sftp/file_entry.h"
#include "session/terminal_session.h"
#include "toolkit/frame.h"
#include "toolkit/theme.h"

namespace corvane::ui {

// What the explorer hands back to its owner; an absent one leaves its items disabled, except
// the show-hidden change, which then applies to this session alone.
struct FileExplorerCallbacks {
  std::function<void(const sftp::FileEntry&)> openFile;
  std::function<void()> newFile;
  std::function<void()> newFolder;
  std::function<void(bool)> setShowHidden;
};

// A session's file panel: path box, navigation toolbar, error box and the rows of the current
// directory with their context menus. Everything shown is read from the session in this frame.
void RenderSidebarFileExplorer(toolkit::Frame& f, const toolkit::Theme& t,
                               session::TerminalSession& s, const FileExplorerCallbacks& callbacks);

}  // namespace corvane::ui
