/*
 * Runs the dialog that creates an empty file or a directory in a session's current directory.
 * Opening it fixes the session and the directory; submitting validates the name and does the work
 * in the background. The result comes back through a slot guarded by a mutex, which
 * consumeCreateFileResult has to empty, or the dialog stays busy. A sequence number raised on
 * every open, accepted submit and close tells the awaited result from a stale one.
 */
#include "ui/create_entry_dialog.h"

#include "platform/background.h"
#include "toolkit/icons.h"
#include "toolkit/layout.h"
#include "toolkit/modal.h"
#include "toolkit/text.h"
#include "toolkit/widgets.h"
#include "ui/app_view.h"
#include "ui/buttons.h"
#include "ui/dialog_parts.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace corvane::ui {
namespace {

using toolkit::Align;
using toolkit::Element;
using toolkit::Style;

struct KindTexts {
  const toolkit::Icon& icon;
  std::string_view title;
  std::string_view description;  // before and after the directory
  std::string_view label;
  std::string_view placeholder;
};

// The label serves twice: it heads the input field and is passed to the name validation in
// submitCreateFile.
KindTexts textsFor(bool dir) {
  if (dir) {
    return {Icons().iconFolder, "新建目录", "将在当前目录 %s 下创建目录", "目录名称",
            "输入目录名，如 scripts"};
  }
  return {Icons().iconFile, "新建空文件", "将在当前目录 %s 下创建空文件", "文件名称",
          "输入文件名，如 config.yaml"};
}

// With the directory "/srv", "将在当前目录 %s 下创建目录" becomes "将在当前目录 /srv 下创建目录". The pattern must
// contain %s; without it `find` returns npos and `replace` throws std::out_of_range.
std::string withDir(std::string_view pattern, const std::string& dir) {
  std::string text(pattern);
  text.replace(text.find("%s"), 2, dir);
  return text;
}

void nameField(toolkit::Frame& f, const toolkit::Theme& t, CreateEntryState& c,
               const KindTexts& texts, const std::function<void()>& submit) {
  Style field;
  field.gap = 4;
  field.align = Align::Stretch;
  toolkit::Column(f, field, [&](const Element&) {
    toolkit::Text(f, texts.label, {.size = 12, .bold = true, .color = t.Text});
    // The exchange clears refocusName as it is read, so focus is requested for one frame only. The
    // field is disabled during a creation, which keeps the name shown equal to the one being
    // created.
    auto input = toolkit::TextInput(f, c.createFileName,
                                    {.placeholder = texts.placeholder,
                                     .width = 380,
                                     .autofocus = true,
                                     .takeFocus = std::exchange(c.refocusName, false),
                                     .enabled = !c.createFileBusy,
                                     .key = "create-file-name-input"});
    // The old error is cleared before a submit is handled. The other way round, a change and a
    // submit in the same frame would wipe the error that the submit had just set.
    if (input.changed) {
      c.createFileErrorMsg.clear();
    }
    if (input.submitted) {
      submit();
    }
  });
}

// The cancel and create buttons; true when cancel was clicked.
bool dialogButtons(toolkit::Frame& f, const toolkit::Theme& t, bool busy,
                   const std::function<void()>& submit) {
  bool cancelled = false;
  Style buttons;
  buttons.gap = 2 * spacing(t);
  buttons.align = Align::Center;
  toolkit::Row(f, buttons, [&](const Element&) {
    toolkit::Spacer(f);
    // Cancel stays available while a creation runs; only the create button is disabled.
    cancelled = secondaryButton(f, "取消").Clicked;
    if (primaryButton(f, busy ? "创建中..." : "创建", {.enabled = !busy}).Clicked) {
      submit();
    }
  });
  return cancelled;
}

}  // namespace

void AppView::openCreateEntryModal(const std::shared_ptr<session::TerminalSession>& s, bool isDir) {
  if (!s) {
    return;
  }
  CreateEntryState& c = createEntry;
  const std::string dir = s->currentDir();
  // A result still under way from an earlier dialog now carries an outdated number and will be
  // ignored.
  ++c.createFileReqSeq;
  c.clearPending();
  c.createFileIsDir = isDir;
  c.createFileSession = s;
  // The directory is fixed here, so a later change of the session's directory does not move the
  // new entry. An empty path becomes the root.
  c.createFileDir = dir.empty() ? "/" : dir;
  c.createFileName.clear();
  c.createFileErrorMsg.clear();
  c.createFileBusy = false;
  c.createFileModalOpen = true;
}

// Abandons a running creation without stopping it: the background work carries on, but the raised
// number makes its result go unused.
void AppView::closeCreateFileModal() {
  CreateEntryState& c = createEntry;
  ++c.createFileReqSeq;
  c.clearPending();
  c.createFileModalOpen = false;
  c.createFileBusy = false;
  c.createFileErrorMsg.clear();
  c.createFileSession.reset();
}

void AppView::submitCreateFile() {
  CreateEntryState& c = createEntry;
  // The field's submit reaches this method as well as the button, so repeated submits are turned
  // away here and not only by the disabled button.
  if (c.createFileBusy || !c.createFileSession) {
    return;
  }
  auto name = session::validateNewEntryName(c.createFileName, textsFor(c.createFileIsDir).label);
  if (!name) {
    c.createFileErrorMsg = name.error().Message();
    c.refocusName = true;
    return;
  }
  c.createFileErrorMsg.clear();
  c.createFileBusy = true;
  const std::uint64_t seq = ++c.createFileReqSeq;
  // The task captures copies and not `this`; the slot is the only part of the dialog's state it
  // writes to, under the mutex. Its own session pointer stays valid after the dialog has reset the
  // original.
  platform::RunInBackground(
      "create", [s = c.createFileSession, slot = c.slot, waker = redraw, dir = c.createFileDir,
                 isDir = c.createFileIsDir, name = *name, seq] {
        auto made = isDir ? s->createDirRaw(dir, name) : s->createEmptyFileRaw(dir, name);
        createFileResult result{seq, {}, name, std::nullopt};
        if (made) {
          result.fullPath = made->fullPath;
          result.cleanName = made->cleanName;
        } else {
          result.err = made.error();
        }
        {
          std::lock_guard lock(slot->createFileMu);
          slot->createFilePendingResult = std::move(result);
        }
        // Wakes the window only once the result is stored and the lock released, so the frame that
        // follows can pick it up.
        waker->Wake();
      });
}

void AppView::consumeCreateFileResult(toolkit::Frame& f) {
  CreateEntryState& c = createEntry;
  std::optional<createFileResult> result;
  {
    std::lock_guard lock(c.slot->createFileMu);
    // The slot is emptied even if the result turns out to be stale, and the lock is held just for
    // the exchange.
    result = std::exchange(c.slot->createFilePendingResult, std::nullopt);
  }
  // A creation submitted as number 2 and then cancelled leaves the counter at 3, so its result no
  // longer matches and is dropped.
  if (!result || result->seq != c.createFileReqSeq || !c.createFileModalOpen) {
    return;
  }
  c.createFileBusy = false;
  if (result->err) {
    c.createFileErrorMsg = result->err->Message();
    c.refocusName = true;
  } else {
    // Has to come before the close, which resets the session pointer.
    c.createFileSession->applyCreatedFileState(result->fullPath);
    closeCreateFileModal();
  }
  f.RequestFrame();
}

void AppView::renderCreateFileModal(toolkit::Frame& f, const toolkit::Theme& t) {
  CreateEntryState& c = createEntry;
  if (!c.createFileModalOpen) {
    return;
  }
  const KindTexts texts = textsFor(c.createFileIsDir);
  auto submit = [this] { submitCreateFile(); };
  toolkit::Modal(f, c.createFileModalOpen, dialogBox(t, "create_file_dialog", 380),
                 [&](const Element&) {
                   dialogHeader(f, t, texts.icon, texts.title);
                   toolkit::Text(f, withDir(texts.description, c.createFileDir),
                                 {.size = 12, .color = t.TextMuted, .wrap = true});
                   dialogError(f, t, c.createFileErrorMsg);
                   nameField(f, t, c, texts, submit);
                   if (dialogButtons(f, t, c.createFileBusy, submit)) {
                     closeCreateFileModal();
                   }
                 });
  // Closing through the buttons or a successful result resets the session, so a session still set
  // here marks a dismissal that only cleared the open flag. Without this call the counter would
  // not rise and the dialog would keep holding the session.
  if (!c.createFileModalOpen && c.createFileSession) {
    closeCreateFileModal();  // dismissed by Escape or a click outside, not by its own buttons
  }
}

}  // namespace corvane::ui
