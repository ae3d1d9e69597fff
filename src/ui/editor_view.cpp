/*
 * Draws one editor tab for one frame and passes clicks and keys on to its file. RenderEditor
 * handles the save shortcut, copies the file's fields, then builds the header, one body chosen
 * from that copy, and the status bar. Because the copy is made once, those parts agree with each
 * other even if a load or save finishes in the meantime. Buttons act on the file itself, so what
 * they change may show only in the next frame. The return value tells the caller that the text
 * took the keyboard.
 */
#include "ui/editor_view.h"

#include <string>

#include "core/sftp/format_size.h"
#include "toolkit/editor/view.h"
#include "toolkit/icons.h"
#include "toolkit/input.h"
#include "toolkit/layout.h"
#include "toolkit/text.h"
#include "toolkit/tooltip.h"
#include "ui/buttons.h"
#include "ui/download_label.h"
#include "ui/icons.h"
#include "ui/marks.h"
#include "ui/theme.h"

namespace corvane::ui {
namespace {

using toolkit::Align;
using toolkit::Edges;
using toolkit::Element;
using toolkit::Frame;
using toolkit::Justify;
using toolkit::Style;
using toolkit::Theme;

// Everything one frame shows, read under the file's lock once.
struct EditorState {
  // The pointers are copied, not what they point to: the lock covers the copying, and the text is
  // read through the shared buffer afterwards. Either may be null and is tested before use.
  std::shared_ptr<toolkit::editor::Buffer> buffer;
  std::shared_ptr<toolkit::editor::State> state;
  std::string language;
  bool loading = false;
  std::string loadErr;
  session::ReadRefusal refusal = session::ReadRefusal::None;
  std::int64_t refusedSize = 0;
  bool binary = false;
  bool saving = false;
  std::string saveNotice;
  std::string saveErr;
};

// The lock is released on return, so drawing and the file calls made by the buttons run without it
// being held here.
EditorState readState(session::EditorFile& file) {
  std::lock_guard lock(file.mu);
  return {.buffer = file.Buffer,
          .state = file.State,
          .language = file.Language,
          .loading = file.Loading,
          .loadErr = file.LoadErr,
          .refusal = file.Refusal,
          .refusedSize = file.RefusedSize,
          .binary = file.IsBinary,
          .saving = file.Saving,
          .saveNotice = file.SaveNotice,
          .saveErr = file.SaveErr};
}

void badge(Frame& f, const Theme& t, std::string_view text, Color dot, Color ink, Color back) {
  Style pill;
  pill.padding = Edges::Symmetric(2, 8);
  pill.radius = t.Radius;
  pill.gap = 1.5f * spacing(t);
  pill.align = Align::Center;
  pill.background = back;
  toolkit::Row(f, pill, [&](const Element&) {
    Dot(f, 6, dot);
    toolkit::Text(f, text, {.size = 10.5f, .bold = true, .color = ink});
  });
}

void hostBadge(Frame& f, const Theme& t, session::EditorFile& file) {
  const SessionTagColor& tag = sessionTagColor(file.Session->ColorIndex);
  Style pill;
  pill.padding = Edges::Symmetric(1, 6);
  pill.radius = t.Radius;
  pill.align = Align::Center;
  pill.background = tag.soft;
  toolkit::Row(f, pill, [&](const Element&) {
    toolkit::Text(f, file.Session->Host->Name, {.size = 10.5f, .bold = true, .color = tag.accent});
  });
}

// Unsaved edits come first, so a modified buffer keeps its badge during a reload. "Saved" is shown
// only when there is a buffer and no load, error, refusal or binary content puts it in doubt;
// otherwise there is no badge.
void stateBadge(Frame& f, const Theme& t, const EditorState& st) {
  if (st.buffer && st.buffer->IsModified()) {
    badge(f, t, "未保存", t.Warning, palette.warningText, palette.warningSoftBg);
  } else if (st.buffer && !st.loading && st.loadErr.empty() &&
             st.refusal == session::ReadRefusal::None && !st.binary) {
    badge(f, t, "已保存", t.Success, palette.successText, palette.successSoftBg);
  }
}

// One message at a time: a running save hides the result of the previous one, and an error hides a
// notice.
void saveStateText(Frame& f, const Theme& t, const EditorState& st) {
  if (st.saving) {
    toolkit::Text(f, "正在保存至服务器...", {.size = 11, .color = t.Warning});
  } else if (!st.saveErr.empty()) {
    textWithTooltip(f, "保存失败: " + st.saveErr, {.size = 11, .color = t.Danger});
  } else if (!st.saveNotice.empty()) {
    toolkit::Text(f, st.saveNotice, {.size = 11, .color = t.Success});
  }
}

// The header; true when it was clicked.
bool header(Frame& f, const Theme& t, session::EditorFile& file, const EditorState& st) {
  Style row;
  row.height = 38;
  row.background = t.Surface;
  row.padding = Edges::Symmetric(0, 3 * spacing(t));
  row.align = Align::Center;
  row.gap = 2 * spacing(t);
  row.clickable = true;
  row.key = "editor_header";
  Element el = toolkit::Row(f, row, [&](const Element&) {
    toolkit::IconView(f, Icons().iconFile, {14, 14}, t.Text);
    toolkit::Text(f, file.Name, {.size = 13, .bold = true, .color = t.Text});
    hostBadge(f, t, file);
    // The path may shrink, so that a long one leaves room for the buttons.
    textWithTooltip(f, file.Path, {.size = 11, .color = t.TextMuted}, {.shrink = true});
    stateBadge(f, t, st);
    toolkit::Spacer(f);
    saveStateText(f, t, st);
    ButtonSpec reload = ghostButtonSpec();
    reload.height = 26;
    if (styledButton(f, "重新加载", reload, {.key = "editor_reload"}).Clicked) {
      file.RequestReload();
    }
    const std::string save = "保存 (Ctrl+S)";
    Element saveButton = toolbarPrimaryButton(f, save, {.key = "editor_save"});
    toolkit::Tooltip(f, saveButton, save);
    if (saveButton.Clicked) {
      file.Save();
    }
  });
  Style bottomBorder;
  bottomBorder.height = 1;
  bottomBorder.background = t.Border;
  toolkit::Box(f, bottomBorder);
  return el.Clicked;
}

// Grows to fill the space between the header and the status bar, so the status bar stays at the
// bottom whichever of these bodies is shown.
Style centredColumn(const Theme& t, float gap) {
  Style body;
  body.grow = 1;
  body.shrink = true;
  body.gap = gap;
  body.align = Align::Center;
  body.justify = Justify::Center;
  body.background = t.Background;
  return body;
}

void loadingBody(Frame& f, const Theme& t, session::EditorFile& file) {
  toolkit::Column(f, centredColumn(t, 2 * spacing(t)), [&](const Element&) {
    Dot(f, 8, t.Text);
    toolkit::Text(f, "正在读取文件: " + file.Path + " ...",
                  {.size = 13, .bold = true, .color = t.Text});
  });
}

void failedBody(Frame& f, const Theme& t, session::EditorFile& file, const std::string& error) {
  toolkit::Column(f, centredColumn(t, 3 * spacing(t)), [&](const Element&) {
    Dot(f, 10, t.Danger);
    toolkit::Text(f, "读取文件失败", {.size = 15, .bold = true, .color = t.Danger});
    toolkit::Text(f, error, {.size = 12, .color = t.TextMuted, .wrap = true, .wrapWidth = 520});
    if (primaryButton(f, "重新加载").Clicked) {
      file.LoadAsync();
    }
  });
}

// A file the editor does not read: reading again cannot help, but a large local file can be
// read once the user agrees.
void refusedBody(Frame& f, const Theme& t, session::EditorFile& file, const EditorState& st) {
  toolkit::Column(f, centredColumn(t, 3 * spacing(t)), [&](const Element&) {
    toolkit::IconView(f, Icons().iconFile, {36, 36}, t.TextMuted);
    toolkit::Text(f, session::RefusalText(st.refusal, st.refusedSize),
                  {.size = 15, .bold = true, .color = t.Text});
    if (st.refusal == session::ReadRefusal::NeedsConsent &&
        primaryButton(f, "打开", {.key = "editor_open_large"}).Clicked) {
      // Agreement comes first, since the load that follows has to find it; without it the file
      // would be refused again.
      file.AgreeToLargeSize();
      file.LoadAsync();
    }
  });
}

void binaryBody(Frame& f, const Theme& t, session::EditorFile& file) {
  toolkit::Column(f, centredColumn(t, 3 * spacing(t)), [&](const Element&) {
    toolkit::IconView(f, Icons().iconFile, {36, 36}, t.TextMuted);
    toolkit::Text(f, "该文件为二进制格式，不支持在线代码就地编辑",
                  {.size = 15, .bold = true, .color = t.Text});
    toolkit::Text(f,
                  "在线编辑器专为 Shell 脚本、配置文件、Python、Go、JSON、YAML、SQL "
                  "等文本文件设计。",
                  {.size = 12, .color = t.TextMuted});
    // A local file is already on this machine, so the download is offered for remote sessions
    // only.
    if (!file.Session->isLocal() &&
        primaryButton(f, DownloadLabel("下载到本地", *file.Session)).Clicked) {
      file.Session->DownloadEntry(file.Entry());
    }
  });
}

// The text itself; true when it took the keyboard in this frame.
bool editorBody(Frame& f, session::EditorFile& file, toolkit::editor::State& state, size_t view,
                const EditorViewContext& context, bool headerClicked) {
  bool take = false;
  if (!context.dialogOpen) {
    // Consumed only when no dialog is open, so a file's request waits for the dialog to close
    // instead of being used up behind it. The call has its own line because inside the condition
    // below short-circuiting could skip it, leaving the request to take the keyboard at some later
    // time.
    const bool fileWantsFocus = file.consumePendingFocus();
    take = context.activePane && (context.focusPending || fileWantsFocus || headerClicked);
  }
  // Another view of the buffer may have shortened the text under this one's cursor.
  state.cursor = state.buffer->Clamp(state.cursor);
  state.anchor = state.buffer->Clamp(state.anchor);
  // The view number keeps two views of one file apart: for /etc/hosts the first is
  // "editor_/etc/hosts" and the second "editor_/etc/hosts#1".
  const std::string key = "editor_" + file.Path + (view == 0 ? "" : "#" + std::to_string(view));
  auto shown = toolkit::editor::View(
      f, state, {.grow = 1, .takeFocus = take, .keyboard = !context.dialogOpen, .key = key});
  // The view may not have the keyboard yet in the frame that asks for it; another frame is
  // requested so that the change shows without waiting for input.
  if (take && !shown.focused) {
    f.RequestFrame();
  }
  if (shown.focused && context.onActivate) {
    context.onActivate();
  }
  return take;
}

void statusBar(Frame& f, const Theme& t, const EditorState& st,
               const toolkit::editor::State* viewState) {
  Style bar;
  bar.height = 24;
  bar.background = palette.sidebarBg;
  bar.padding = Edges::Symmetric(0, 3 * spacing(t));
  bar.gap = 3 * spacing(t);
  bar.align = Align::Center;
  bar.border = palette.dividerColor;
  bar.borderWidth = 1;
  toolkit::Row(f, bar, [&](const Element&) {
    const toolkit::TextStyle muted{.size = 10.5f, .color = t.TextMuted};
    if (st.buffer && viewState != nullptr) {
      const auto cursor = viewState->Cursor();
      toolkit::Text(
          f, "行 " + std::to_string(cursor.line + 1) + ", 列 " + std::to_string(cursor.column + 1),
          muted);
      toolkit::Text(f, "共 " + std::to_string(st.buffer->LineCount()) + " 行", muted);
      const bool crlf = st.buffer->Ending() == toolkit::editor::LineEnding::CRLF;
      toolkit::Text(f, std::string("换行: ") + (crlf ? "CRLF" : "LF"), muted);
      toolkit::Text(f, "编码: UTF-8", muted);
      toolkit::Text(f, "大小: " + sftp::FormatSize(st.buffer->ByteLength(), false), muted);
    }
    toolkit::Spacer(f);
    toolkit::Text(f, "语法: " + st.language, {.size = 10.5f, .bold = true, .color = t.TextMuted});
  });
}

}  // namespace

bool RenderEditor(Frame& f, const Theme& t, session::EditorFile& file,
                  const EditorViewContext& context) {
  // The shortcut works in the active pane only, so that with editors side by side a press does not
  // save the others too; while a dialog is open it is ignored. The || stops at the first match, so
  // a press that fits both modifiers saves once.
  if (context.activePane && !context.dialogOpen &&
      (toolkit::Shortcut(f, toolkit::ModCtrl, toolkit::Key::S) ||
       toolkit::Shortcut(f, toolkit::ModPrimary, toolkit::Key::S))) {
    file.Save();
  }
  const EditorState st = readState(file);
  // Which of this frame's views of the file this one is: tabs of one file shown side by side
  // each keep their own cursor and focus.
  const size_t view = file.viewsDrawn++;
  // Without a state there is no view to ask for; the null pointer then skips the text body and the
  // figures in the status bar.
  const auto viewState = st.state ? file.ViewState(view) : nullptr;
  bool tookFocus = false;
  Style column;
  column.grow = 1;
  column.shrink = true;
  column.align = Align::Stretch;
  column.background = t.Background;
  toolkit::Column(f, column, [&](const Element&) {
    const bool headerClicked = header(f, t, file, st);
    if (headerClicked && context.onActivate) {
      context.onActivate();
    }
    // The order decides what is shown when several hold: loading hides an old error, and an error
    // hides a refusal. A pending focus request is consumed only in editorBody, so it survives the
    // loading and is met once there is text.
    if (st.loading) {
      loadingBody(f, t, file);
    } else if (!st.loadErr.empty()) {
      failedBody(f, t, file, st.loadErr);
    } else if (st.refusal != session::ReadRefusal::None) {
      refusedBody(f, t, file, st);
    } else if (st.binary) {
      binaryBody(f, t, file);
    } else if (viewState) {
      tookFocus = editorBody(f, file, *viewState, view, context, headerClicked);
    }
    // Drawn last, so that it shows the cursor as the body left it in this frame.
    statusBar(f, t, st, viewState.get());
  });
  return tookFocus;
}

}  // namespace corvane::ui
