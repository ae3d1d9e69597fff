/*
 * Draws the upload and download tasks of a terminal session, with buttons to cancel, remove and
 * clear them. Each frame first copies the tasks into TaskRow records, each under its own lock, and
 * then draws from the copies, so this code holds no task lock while widgets are drawn or actions
 * run. One overload binds the actions to a transfer manager and passes on to the other, which
 * works with any task list and callbacks. The height follows the number of rows up to four, beyond
 * which the list scrolls.
 */
#include "ui/transfer_drawer.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "toolkit/icons.h"
#include "toolkit/layout.h"
#include "toolkit/text.h"
#include "toolkit/tooltip.h"
#include "ui/icons.h"
#include "ui/marks.h"
#include "ui/theme.h"

namespace corvane::ui {
namespace {

using toolkit::Align;
using toolkit::Edges;
using toolkit::Element;
using toolkit::Frame;
using toolkit::Style;
using toolkit::Theme;

constexpr float kRowHeight = 28;
const Color kMuted = Color::Hex(0xA1A1AA);
const Color kBright = Color::Hex(0xF4F4F5);
const Color kHover = Color::Hex(0x323238);

// What one row shows of a task, copied under the task's lock.
struct TaskRow {
  // Keys the row, forms part of its button's key and is what the actions receive, so it has to be
  // unique within the list.
  std::string id;
  bool upload = false;
  std::string name;
  std::string state;
  Color stateColour = kMuted;
  bool cancellable = false;
  bool completed = false;
};

std::string progressText(const transfer::Task& task) {
  char percent[32];
  std::snprintf(percent, sizeof percent, "%.1f%%", static_cast<double>(task.Percent));
  // The first speed sample comes half a second into the copy.
  const std::string speed = task.SpeedHuman.empty() ? "0 B/s" : task.SpeedHuman;
  std::string text = std::string(percent) + " (" + speed + ")";
  if (task.IsFolder && task.FileCount > 0) {  // counted once the folder has been walked
    text += " " + std::to_string(task.FilesDone) + "/" + std::to_string(task.FileCount);
  }
  return text;
}

TaskRow readTask(const transfer::Task& task) {
  // Held until the return, so the status, the error text and the progress all come from one
  // moment. A shared lock is enough, as the task is only read.
  std::shared_lock lock(task.mu);
  // The values go by position, so reordering the fields of TaskRow would break this line. The
  // state stays empty until a branch below fills it.
  TaskRow row{task.ID, task.Type == transfer::TaskUpload, task.FileName, {}, kMuted, false};
  if (task.IsFolder) {
    row.name += "/";
  }
  if (task.Status == transfer::StatusFailed) {
    row.state = "失败: " + task.ErrorMsg;
    row.stateColour = Color::Hex(0xF87171);
  } else if (task.Status == transfer::StatusCancelled || task.Status == transfer::StatusCompleted ||
             task.Status == transfer::StatusWaiting) {
    // These states show the status text itself; whatever remains, a running task included, shows
    // its progress.
    row.state = task.Status;
  } else {
    row.state = progressText(task);
  }
  // Decides two things: whether the row offers cancelling or removal, and whether the drawer keeps
  // asking for new frames.
  row.cancellable =
      task.Status == transfer::StatusRunning || task.Status == transfer::StatusWaiting;
  row.completed = task.Status == transfer::StatusCompleted;
  return row;
}

// The content receives the button's own element, so it can choose its colour by Hovered. The key
// may view a temporary string, as it does in rowButton, since that lives until this call returns.
Element smallButton(Frame& f, float width, float height, std::string_view key,
                    toolkit::Body content) {
  Style box;
  box.key = key;
  box.width = width;
  box.height = height;
  box.radius = 4;
  box.align = Align::Center;
  box.justify = toolkit::Justify::Center;
  box.hoverBackground = kHover;
  box.clickable = true;
  return toolkit::Row(f, box, content);
}

void header(Frame& f, const Theme& t, session::TerminalSession& s, size_t count, bool anyCompleted,
            const std::function<void()>& clearCompleted) {
  Style row;
  row.height = kRowHeight;
  row.padding = Edges::Symmetric(0, 3 * spacing(t));
  row.align = Align::Center;
  row.gap = 5;
  toolkit::Row(f, row, [&](const Element&) {
    toolkit::IconView(f, Icons().iconTransfers, {13, 13}, kMuted);
    toolkit::Text(f, "传输队列", {.size = 11, .color = Color::Hex(0xD4D4D8)});
    toolkit::Text(f, "(" + std::to_string(count) + ")", {.size = 10.5f, .color = kMuted});
    toolkit::Spacer(f);
    // Only completed tasks bring up this button; failed or cancelled ones are removed by the
    // button in their row.
    if (anyCompleted) {
      Element clear = smallButton(f, 72, 22, "transfer_clear_completed", [&](const Element& self) {
        toolkit::Text(f, "清除已完成", {.size = 10.5f, .color = self.Hovered ? kBright : kMuted});
      });
      if (clear.Clicked) {
        clearCompleted();
      }
    }
    Element collapse = smallButton(f, 24, 24, "transfer_drawer_collapse", [&](const Element& self) {
      toolkit::IconView(f, Icons().iconChevronDown, {13, 13}, self.Hovered ? kBright : kMuted);
    });
    toolkit::Tooltip(f, collapse, "收起传输队列");
    if (collapse.Clicked) {
      // The session's lock is taken only on a click and only for this one write, not while the
      // header is drawn.
      std::lock_guard lock(s.mu);
      s.ShowTransfer = false;
    }
  });
}

// The row's one button: "取消" while the task is unfinished, "移除" once it has finished.
void rowButton(Frame& f, const TransferActions& actions, const TaskRow& task) {
  const bool cancel = task.cancellable;
  // The key changes with the button's role, so when a task ends between two frames the toolkit
  // sees a new button and not the old one with another meaning.
  Element button =
      smallButton(f, 36, 22, (cancel ? "cancel_" : "remove_") + task.id, [&](const Element& self) {
        toolkit::Text(f, cancel ? "取消" : "移除",
                      {.size = 10.5f, .color = self.Hovered ? kBright : kMuted});
      });
  toolkit::Tooltip(f, button, cancel ? "取消传输" : "从列表中移除");
  // The choice rests on the copied state, so the task may already have ended when cancel is called
  // with its id.
  if (button.Clicked) {
    (cancel ? actions.cancel : actions.remove)(task.id);
  }
}

void taskRow(Frame& f, const Theme& t, const TransferActions& actions, const TaskRow& task) {
  Style row;
  row.height = kRowHeight;
  row.padding = Edges::Symmetric(0, 3 * spacing(t));
  row.align = Align::Center;
  row.gap = 8;
  row.hoverBackground = Color::Hex(0x27272A);
  row.key = task.id;
  toolkit::Row(f, row, [&](const Element&) {
    toolkit::Text(f, task.upload ? "上传" : "下载",
                  {.size = 10, .color = task.upload ? Color::Hex(0x93B4D8) : Color::Hex(0xB6A4D6)});
    // The name takes the spare width while the state keeps a fixed 160, so the columns line up
    // from row to row whatever the names' lengths.
    textWithTooltip(f, task.name, {.size = 11, .color = Color::Hex(0xD4D4D8)}, {.grow = 1});
    textWithTooltip(f, task.state, {.size = 10.5f, .color = task.stateColour}, {.width = 160});
    Style slot;
    slot.width = 36;
    toolkit::Row(f, slot, [&](const Element&) { rowButton(f, actions, task); });
  });
}

}  // namespace

// The 29 is the header's 28 plus the separating line of 1. No tasks give 57, which leaves one row
// for the empty message; three give 113, and four or more give 141.
float transferDrawerHeight(size_t tasks) {
  return kRowHeight * static_cast<float>(std::clamp<size_t>(tasks, 1, 4)) + 29;
}

void renderTransferDrawer(Frame& f, const Theme& t, session::TerminalSession& s,
                          transfer::Manager& manager) {
  // The callbacks hold the manager by reference, which is enough because they are used only during
  // this call.
  renderTransferDrawer(f, t, s, manager.GetTasks(),
                       {.cancel = [&](const std::string& id) { manager.CancelTask(id); },
                        .remove = [&](const std::string& id) { manager.RemoveFinished(id); },
                        .clearCompleted = [&] { manager.ClearCompleted(); }});
}

void renderTransferDrawer(Frame& f, const Theme& t, session::TerminalSession& s,
                          const std::vector<std::shared_ptr<transfer::Task>>& tasks,
                          const TransferActions& actions) {
  std::vector<TaskRow> rows;
  // The pointers must not be null. Locks are taken one after another, so two rows may show
  // slightly different moments.
  for (const auto& task : tasks) {
    rows.push_back(readTask(*task));
  }
  // With no waiting or running task no further frame is asked for, so a finished list causes no
  // repeated drawing.
  if (std::ranges::any_of(rows, &TaskRow::cancellable)) {
    f.RequestFrameAfter(kTransferProgressSeconds);  // progress moves without telling anyone
  }
  Style drawer;
  drawer.key = "transfer_drawer";
  drawer.height = transferDrawerHeight(rows.size());
  drawer.background = palette.terminalBg;
  drawer.align = Align::Stretch;
  toolkit::Column(f, drawer, [&](const Element&) {
    Style line;
    line.height = 1;
    line.background = Color::Hex(0x323238);
    toolkit::Box(f, line);
    // The header counts all tasks, including those scrolled out of sight.
    header(f, t, s, rows.size(), std::ranges::any_of(rows, &TaskRow::completed),
           actions.clearCompleted);
    // The list gets what the line and the header leave of the drawer's height: 112 for four or
    // more tasks, so a fifth is reached by scrolling.
    Style scroll;
    scroll.key = "transfer_drawer_scroll";
    scroll.grow = 1;
    scroll.shrink = true;
    scroll.align = Align::Stretch;
    toolkit::ScrollArea(f, scroll, [&](const Element&) {
      // The message is one row high, matching the minimum of one row in transferDrawerHeight.
      if (rows.empty()) {
        Style empty;
        empty.height = kRowHeight;
        empty.padding = Edges::Symmetric(0, 3 * spacing(t));
        empty.align = Align::Center;
        toolkit::Row(f, empty, [&](const Element&) {
          toolkit::Text(f, "暂无传输任务", {.size = 11, .color = kMuted});
        });
      }
      for (const auto& row : rows) {
        taskRow(f, t, actions, row);
      }
    });
  });
}

}  // namespace corvane::ui
