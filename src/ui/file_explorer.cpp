/*
 * Draws the directory panel of one session and turns clicks, menu choices, typed paths and dropped
 * files into calls on the session or on its owner's callbacks. An Explorer is made for each call:
 * its constructor copies the session's state into a Listing, and the path box, toolbar, notices
 * and rows are then built in that order from this snapshot. Row contents are fetched separately
 * while the list is drawn and are skipped when the session's list has changed since. The session's
 * mutex is held for short reads and writes here and released before any of the session's own
 * methods is called.
 */
#include "ui/file_explorer.h"

#include <optional>
#include <string>
#include <vector>

#include "core/util/text.h"
#include "toolkit/icons.h"
#include "toolkit/input.h"
#include "toolkit/layout.h"
#include "toolkit/menus.h"
#include "toolkit/text.h"
#include "toolkit/tooltip.h"
#include "toolkit/widgets.h"
#include "ui/buttons.h"
#include "ui/download_label.h"
#include "ui/icons.h"
#include "ui/marks.h"
#include "ui/panel_notice.h"
#include "ui/theme.h"

namespace corvane::ui {
namespace {

using toolkit::Align;
using toolkit::Edges;
using toolkit::Element;
using toolkit::Frame;
using toolkit::Style;
using toolkit::Theme;

// The virtual list is told this height and fileRow gives it to its box. The two must agree, or the
// rows drawn would not fill the places the list reserves for them.
constexpr float kRowHeight = 26;

// Goes by the leading dot alone, so ".ssh" is hidden and "a.txt" is not; an empty name counts as
// visible.
bool isHidden(const std::string& name) {
  return name.starts_with(".");
}

// What the explorer shows in this frame, read under the session's lock once. The rows stay in
// the session: only the positions of those shown are noted, and the few rows the list builds
// are copied one by one, so a directory of thousands costs what a screenful costs.
struct Listing {
  bool local = false;
  bool showHidden = false;
  bool loading = false;
  std::string error;
  std::string currentDir;
  std::string selected;
  // The session's list version at the time of reading. The positions in `shown` mean something for
  // that version alone, which is why rowAt compares it first.
  std::uint64_t version = 0;
  std::vector<size_t> shown;
  // Number of rows before dot files were left out. With `shown` empty, it tells a directory of
  // hidden files from one without entries.
  size_t unfiltered = 0;
};

Listing readListing(session::TerminalSession& s) {
  Listing l;
  // Asked before the lock is taken: the session's own methods are called here without holding
  // s.mu.
  l.local = s.isLocal();
  std::lock_guard lock(s.mu);
  l.showHidden = s.ShowHidden;
  l.loading = s.FileLoading;
  l.error = s.FileError;
  l.currentDir = s.CurrentDir;
  l.selected = s.selectedPath;
  l.version = s.FileListVersion;
  // Leaving early keeps `unfiltered` at 0 as well, so the old directory's rows cannot make
  // emptyHints speak of hidden files.
  if (s.FileListDir != s.CurrentDir) {
    return l;  // the rows are still the previous directory's: none until its own arrive
  }
  l.unfiltered = s.FileList.size();
  l.shown.reserve(s.FileList.size());
  // With the rows ".git", "src" and "a.txt" and hidden files off, `shown` becomes {1, 2} while
  // `unfiltered` is 3.
  for (size_t i = 0; i < s.FileList.size(); ++i) {
    if (l.showHidden || !isHidden(s.FileList[i].Name)) {
      l.shown.push_back(i);
    }
  }
  return l;
}

// A shown row, unless a refresh replaced the listing since the frame began.
std::optional<sftp::FileEntry> rowAt(session::TerminalSession& s, const Listing& l, size_t i) {
  // The version check and the copy share one lock, so the list cannot be replaced between them and
  // the position stays in range. The caller gets a copy, which remains usable when a click on that
  // row makes the session load another list.
  std::lock_guard lock(s.mu);
  if (s.FileListVersion != l.version) {
    return std::nullopt;
  }
  return s.FileList[l.shown[i]];
}

// The explorer's actions, bound to one session and its owner's callbacks for one frame.
class Explorer {
 public:
  // Keeps references to its arguments, the callbacks included, so an Explorer must not outlive the
  // call that made it.
  Explorer(Frame& f, const Theme& t, session::TerminalSession& s,
           const FileExplorerCallbacks& callbacks)
      : f(f), t(t), s(s), callbacks(callbacks), l(readListing(s)) {}

  void Render() {
    Style column;
    column.grow = 1;
    column.shrink = true;
    column.align = Align::Stretch;
    column.gap = 1.5f * spacing(t);
    Element panel = toolkit::Column(f, column, [&](const Element&) {
      pathBox();
      toolbar();
      errorBox();
      RenderPanelNotice(f, t, s);
      Style divider;
      divider.height = 1;
      divider.background = palette.dividerColor;
      toolkit::Box(f, divider);
      rowArea();
    });
    // The panel's bounds are known once its contents are built, hence the drop is looked for last.
    // Files go to the directory this frame showed, even if the session has moved on in the
    // meantime. A local session takes no drops.
    if (!l.local) {
      if (auto dropped = toolkit::TakeDroppedFiles(f, panel.Bounds); !dropped.empty()) {
        s.UploadLocalPaths(dropped, l.currentDir);
      }
    }
  }

 private:
  void pathBox() {
    // The input edits a copy, so the lock is not held while the widget runs.
    std::string input;
    {
      std::lock_guard lock(s.mu);
      input = s.PathInput;
    }
    const std::string before = input;
    toolkit::InputResult box;
    toolkit::Row(f, {.align = Align::Center}, [&](const Element&) {
      box = toolkit::TextInput(f, input,
                               {.placeholder = "输入路径按回车跳转...",
                                .height = 30,
                                .grow = 1,
                                .key = "file_path_input"});
    });
    // Writing back only after an edit keeps an unchanged copy from overwriting a path the session
    // has put there since it was read.
    if (input != before) {
      std::lock_guard lock(s.mu);
      s.PathInput = input;
    }
    // Surrounding blanks are dropped, and submitting a blank box does nothing.
    if (box.submitted) {
      std::string target(util::TrimSpace(input));
      if (!target.empty()) {
        s.GoToPath(target);
      }
    }
  }

  void toolbar() {
    Style row;
    row.height = 26;
    row.align = Align::Center;
    toolkit::Row(f, row, [&](const Element&) {
      toolkit::Text(f, "快捷导航", {.size = 11, .bold = true, .color = t.TextMuted});
      toolkit::Spacer(f);
      Style buttons;
      buttons.gap = 2;
      buttons.align = Align::Center;
      toolkit::Row(f, buttons, [&](const Element&) {
        if (iconButton(f, t, Icons().iconArrowUp, "返回上级", "files_up").Clicked) {
          s.NavigateUp();
        }
        if (iconButton(f, t, Icons().iconHome, "家目录 (~)", "files_home").Clicked) {
          s.NavigateHome();
        }
        // The local test comes first, so for a local session the button is not even built.
        if (!l.local &&
            iconButton(f, t, Icons().iconUpload, "上传文件到当前目录", "files_upload").Clicked) {
          s.UploadFiles(l.currentDir);
        }
        if (iconButton(f, t, Icons().iconRefresh, "刷新列表", "files_refresh").Clicked) {
          s.RefreshFiles();
        }
      });
    });
  }

  void errorBox() {
    if (l.error.empty()) {
      return;
    }
    Style box;
    box.background = Color::Hex(0xFEE2E2);
    box.border = Color::Hex(0xFCA5A5);
    box.borderWidth = 1;
    box.padding = Edges::Symmetric(spacing(t), 2 * spacing(t));
    box.radius = t.Radius;
    box.align = Align::Stretch;
    toolkit::Column(f, box, [&](const Element&) {
      toolkit::Text(f, "错误: " + l.error, {.size = 10.5f, .color = t.Danger, .wrap = true});
    });
  }

  void rowArea() {
    Style scroll;
    scroll.key = "file-list-scroll";
    scroll.grow = 1;
    scroll.shrink = true;
    scroll.align = Align::Stretch;
    toolkit::ScrollArea(f, scroll, [&](const Element& area) {
      // The whole visible area answers the right button, also below the last row.
      Style body;
      body.key = "file-list-body";
      body.minHeight = area.Bounds.Height();
      body.align = Align::Stretch;
      body.clickable = true;
      Element background = toolkit::Column(f, body, [&](const Element&) {
        if (l.shown.empty()) {
          emptyHints();
          return;
        }
        Style rows;
        rows.gap = 1;
        rows.align = Align::Stretch;
        // `i` counts the shown rows, not the session's: rowAt translates it through l.shown. With
        // `shown` = {1, 2}, row 0 is entry 1 of the session's list.
        toolkit::VirtualColumn(f, rows, static_cast<int>(l.shown.size()), kRowHeight, [&](int i) {
          if (auto row = rowAt(s, l, static_cast<size_t>(i))) {
            fileRow(*row);
          } else {
            f.RequestFrame();  // the next frame shows the new listing
          }
        });
      });
      // A row's own menu wins over the list's.
      background.RightClicked = background.RightClicked && !rowRightClicked;
      toolkit::ContextMenu(f, background, [&](const Element&) { backgroundMenu(); });
    });
  }

  // Called when no row is shown. Rows that were all filtered out are explained first; "empty" is
  // claimed only when nothing is loading and there is no error. In the remaining cases the area
  // stays blank, and errorBox shows the error if there is one.
  void emptyHints() {
    Style column;
    column.padding = Edges::All(4 * spacing(t));
    column.gap = spacing(t);
    column.align = Align::Center;
    toolkit::Column(f, column, [&](const Element&) {
      if (l.unfiltered > 0) {
        toolkit::Text(f, "当前仅含隐藏文件", {.size = 11, .color = t.TextMuted});
        toolkit::Text(f, "可在「偏好设置 - 文件」或右键菜单中开启显示",
                      {.size = 10.5f, .color = t.TextMuted, .wrap = true, .centerLines = true});
      } else if (!l.loading && l.error.empty()) {
        toolkit::Text(f, "目录为空", {.size = 11, .color = t.TextMuted});
      }
    });
  }

  void badge(bool dir) {
    Style box;
    box.width = 16;
    box.height = 16;
    box.radius = 2;
    box.align = Align::Center;
    box.justify = toolkit::Justify::Center;
    box.background = dir ? Color::Hex(0xFEF3C7) : palette.neutralBadgeBg;
    toolkit::Row(f, box, [&](const Element&) {
      toolkit::Text(
          f, dir ? "d" : "r",
          {.size = 10.5f, .bold = dir, .color = dir ? Color::Hex(0xD97706) : t.TextMuted});
    });
  }

  void fileRow(const sftp::FileEntry& row) {
    const bool dir = row.IsDir;
    const bool selected = row.Path == l.selected;
    Style box;
    box.key = row.Path;
    box.height = kRowHeight;
    // As wide as the list and never wider, whatever the name: a long one is cut short instead
    // of widening the list, and with it the sidebar and its toolbar, past the window.
    box.maxWidth = 0;
    box.padding = Edges::Symmetric(0, 1.5f * spacing(t));
    box.radius = t.Radius;
    box.align = Align::Center;
    box.gap = 1.5f * spacing(t);
    box.clickable = true;
    if (selected) {
      box.background = palette.pressedBg;
      box.border = palette.pressedBg;
      box.borderWidth = 1;
    } else {
      box.hoverBackground = palette.hoverBg;
    }
    Element el = toolkit::Row(f, box, [&](const Element&) {
      badge(dir);
      textWithTooltip(f, row.Name,
                      {.size = 11, .bold = dir, .color = isHidden(row.Name) ? t.TextMuted : t.Text},
                      {.grow = 1});
      if (!dir) {
        toolkit::Text(f, row.SizeHuman, {.size = 10, .color = t.TextMuted});
      }
    });
    // Gathered over the rows with "or", so that a later row that was not clicked does not clear
    // what an earlier one noted.
    rowRightClicked = rowRightClicked || el.RightClicked;
    // A right click selects too, which marks the row its menu belongs to. The snapshot is not
    // changed, so the highlight moves when a later frame reads selectedPath again.
    if (el.Clicked || el.RightClicked) {
      std::lock_guard lock(s.mu);
      s.selectedPath = row.Path;
    }
    // Directories are opened by the session itself and files by the owner. Without an openFile
    // callback, a double click on a file does nothing more than select it.
    if (el.DoubleClicked) {
      if (dir) {
        s.NavigateTo(row.Path);
      } else if (callbacks.openFile) {
        callbacks.openFile(row);
      }
    }
    toolkit::ContextMenu(f, el, [&](const Element&) { rowMenu(row, dir); });
  }

  // Uploads started from a directory's row go into that directory, while those of backgroundMenu
  // go into the one being shown. The upload items that name folders pass an extra `true`.
  void rowMenu(const sftp::FileEntry& row, bool dir) {
    if (dir) {
      if (toolkit::MenuItem(f, "进入目录")) {
        s.NavigateTo(row.Path);
      }
      if (!l.local && toolkit::MenuItem(f, "上传文件到此目录...")) {
        s.UploadFiles(row.Path);
      }
      if (!l.local && toolkit::MenuItem(f, "上传文件夹到此目录...")) {
        s.UploadFiles(row.Path, true);
      }
      if (!l.local && toolkit::MenuItem(f, DownloadLabel("下载文件夹到本地", s))) {
        s.DownloadEntry(row);
      }
    } else {
      // Calling an empty std::function throws. Nothing but the `enabled` flag guards the call
      // below, so it relies on a disabled item never reporting a click.
      if (toolkit::MenuItem(f, "编辑文件", {.enabled = bool(callbacks.openFile)})) {
        callbacks.openFile(row);
      }
      if (!l.local && toolkit::MenuItem(f, DownloadLabel("下载到本地", s))) {
        s.DownloadEntry(row);
      }
    }
    toolkit::MenuSeparator(f);
    createItems();
    toolkit::MenuSeparator(f);
    hiddenItem();
    toolkit::MenuSeparator(f);
    if (toolkit::MenuItem(f, "删除", {.danger = true})) {
      s.AskToDelete(row);
    }
    toolkit::MenuSeparator(f);
    refreshItem();
  }

  // The menu for the free area around the rows: it shares the create, hidden and refresh items
  // with rowMenu but has none that need an entry.
  void backgroundMenu() {
    createItems();
    if (!l.local && toolkit::MenuItem(f, "上传文件到当前目录...")) {
      s.UploadFiles(l.currentDir);
    }
    if (!l.local && toolkit::MenuItem(f, "上传文件夹到当前目录...")) {
      s.UploadFiles(l.currentDir, true);
    }
    toolkit::MenuSeparator(f);
    hiddenItem();
    toolkit::MenuSeparator(f);
    refreshItem();
  }

  // Both items depend on their `enabled` flag in the same way as the edit item: an absent callback
  // must not be reached.
  void createItems() {
    if (toolkit::MenuItem(f, "新建空文件...", {.enabled = bool(callbacks.newFile)})) {
      callbacks.newFile();
    }
    if (toolkit::MenuItem(f, "新建目录...", {.enabled = bool(callbacks.newFolder)})) {
      callbacks.newFolder();
    }
  }

  // The new value is the opposite of what this frame showed, so it matches the label the user
  // clicked even if the session's switch changed meanwhile. The rows follow when a later frame
  // filters the list again.
  void hiddenItem() {
    if (toolkit::MenuItem(f, l.showHidden ? "隐藏隐藏文件" : "显示隐藏文件")) {
      if (callbacks.setShowHidden) {
        callbacks.setShowHidden(!l.showHidden);
      } else {
        std::lock_guard lock(s.mu);
        s.ShowHidden = !l.showHidden;
      }
    }
  }

  void refreshItem() {
    if (toolkit::MenuItem(f, "刷新列表")) {
      s.RefreshFiles();
    }
  }

  Frame& f;
  const Theme& t;
  session::TerminalSession& s;
  const FileExplorerCallbacks& callbacks;
  // Constant for the whole frame, so the toolbar, the hints and the menus agree on the directory
  // and on whether the session is local.
  const Listing l;
  // Set by fileRow, read by rowArea after the rows are built.
  bool rowRightClicked = false;
};

}  // namespace

// The temporary Explorer is what makes each call read the session afresh and start with no row
// right-clicked.
void RenderSidebarFileExplorer(Frame& f, const Theme& t, session::TerminalSession& s,
                               const FileExplorerCallbacks& callbacks) {
  Explorer(f, t, s, callbacks).Render();
}

}  // namespace corvane::ui
