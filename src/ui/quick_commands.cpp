/*
 * Draws the list of saved commands and its add and edit dialog, and writes changes to storage. The
 * panel and the dialog are drawn separately and meet in the shared state: a row or the add button
 * fills the form, and the dialog shows it while it is open. After a successful save, and after a
 * move or delete has been attempted, the list is read again from storage, so that what is shown is
 * what is stored. Failures of the list go to the panel's error, those of the form to the dialog's
 * own.
 */
#include "ui/quick_commands.h"

#include <algorithm>
#include <utility>

#include "core/util/text.h"
#include "session/file_questions.h"
#include "toolkit/layout.h"
#include "toolkit/menus.h"
#include "toolkit/modal.h"
#include "toolkit/text.h"
#include "toolkit/tooltip.h"
#include "toolkit/widgets.h"
#include "ui/buttons.h"
#include "ui/dialog_parts.h"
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

constexpr float kRowHeight = 44;
constexpr float kRowGap = 2;
constexpr float kRunWidth = 44;

// Replaces the shown list with the stored one. A failed read keeps the old list and sets the
// error; a successful read leaves the error alone, so that a failure passed to report just before
// stays visible.
void reload(QuickCommandsState& state, storage::Storage* store) {
  // Set before the read, so that a failing store is not asked again on every frame.
  state.loaded = true;
  if (store == nullptr) {
    state.commands.clear();
    return;
  }
  if (auto listed = store->ListQuickCommands()) {
    state.commands = std::move(*listed);
  } else {
    state.error = "快捷命令读取失败：" + listed.error().Message();
  }
}

// Turns the outcome of a change into the panel's error line; success clears whatever an earlier
// change left there.
void report(QuickCommandsState& state, const util::Status& done, std::string_view failed) {
  state.error = done ? "" : std::string(failed) + "：" + done.error().Message();
}

// Swaps a command with its neighbour `step` away and keeps the order.
void move(QuickCommandsState& state, storage::Storage* store, const std::string& id, int step) {
  auto& list = state.commands;
  const auto at = std::ranges::find(list, id, &model::QuickCommand::ID);
  // Moving index 2 by -1 gives 1. In a list of three, moving the last by 1 gives 3, which the
  // check below refuses, as it does an ID that is no longer listed.
  const auto to = at - list.begin() + step;
  if (store == nullptr || at == list.end() || to < 0 || to >= std::ssize(list)) {
    return;
  }
  // The swap is made in memory first because the store takes the whole order as a list of IDs.
  std::iter_swap(at, list.begin() + to);
  std::vector<std::string> ids;
  for (const auto& c : list) {
    ids.push_back(c.ID);
  }
  report(state, store->UpdateQuickCommandsOrder(ids), "排序保存失败");
  // If the save failed, this puts the stored order back in place of the swapped one.
  reload(state, store);
}

// Asks first and deletes only in the callback, so nothing has changed yet when this returns.
void deleteIfConfirmed(QuickCommandsState& state, const QuickCommandServices& services,
                       const model::QuickCommand& command) {
  if (services.store == nullptr || !services.ask) {
    return;
  }
  services.ask(session::DeleteQuestion("删除快捷命令", command.Title, "此操作无法撤销。"),
               [&state, store = services.store, id = command.ID](std::optional<int> chosen) {
                 // Only the answer with index 0 deletes. A question closed without a choice gives
                 // nullopt, which also compares unequal to 0.
                 if (chosen != 0) {
                   return;
                 }
                 report(state, store->DeleteQuickCommand(id), "删除失败");
                 reload(state, store);
               });
}

void groupChip(Frame& f, const std::string& group) {
  Style chip;
  chip.padding = Edges::Symmetric(1, 5);
  chip.radius = 3;
  chip.background = palette.neutralBadgeBg;
  chip.shrink = true;
  toolkit::Row(f, chip, [&](const Element&) {
    toolkit::Text(f, group, {.size = 10, .color = palette.neutralBadgeText, .shrink = true});
  });
}

std::string runTooltip(const QuickCommandServices& services) {
  return services.target.empty() ? "先打开一个终端标签页" : "在「" + services.target + "」中运行";
}

// One row offers three ways to run its command: the hover button, a double click and the menu. All
// depend on canRun. The menu also edits, moves and deletes.
void commandRow(Frame& f, const Theme& t, QuickCommandsState& state,
                const QuickCommandServices& services, const model::QuickCommand& command,
                bool movable) {
  // Calling an empty std::function throws, so the callback is checked along with the target.
  const bool canRun = !services.target.empty() && services.run;
  // First and last are judged by ID in the full stored list, not by the row's place among search
  // results, because move works on the stored order.
  const bool first = !state.commands.empty() && state.commands.front().ID == command.ID;
  const bool last = !state.commands.empty() && state.commands.back().ID == command.ID;
  // Keys built from the ID rather than the index let a row keep its identity when the order
  // changes.
  const std::string rowKey = "qc-row-" + command.ID;
  const std::string actionsKey = "qc-actions-" + command.ID;
  Style row;
  row.key = rowKey;
  row.height = kRowHeight;
  row.padding = Edges::Symmetric(0, 2 * spacing(t));
  row.radius = t.Radius;
  row.align = Align::Center;
  row.gap = spacing(t);
  row.clickable = true;
  row.hoverBackground = palette.hoverBg;
  Element el = toolkit::Row(f, row, [&](const Element& self) {
    Style text;
    text.grow = 1;
    text.shrink = true;
    text.gap = 1;
    toolkit::Column(f, text, [&](const Element&) {
      toolkit::Row(f, {.gap = spacing(t), .align = Align::Center}, [&](const Element&) {
        Style title;
        title.shrink = true;
        textWithTooltip(f, command.Title, {.size = 12, .bold = true, .color = t.Text}, title);
        if (!command.Group.empty()) {
          groupChip(f, command.Group);
        }
      });
      textWithTooltip(f, command.Command,
                      {.size = 10.5f, .color = palette.ghostText, .family = "monospace"});
    });
    Style actions;
    actions.key = actionsKey;
    // The width is reserved even while the button is hidden, so that the text does not shift on
    // hover.
    actions.width = kRunWidth;
    actions.justify = toolkit::Justify::End;
    toolkit::Row(f, actions, [&](const Element&) {
      if (!self.Hovered) {
        return;
      }
      Element run = compactButton(f, "运行", {.key = "qc-run-" + command.ID, .enabled = canRun});
      toolkit::Tooltip(f, run, runTooltip(services));
      if (run.Clicked) {
        services.run(command);
      }
    });
  });
  if (el.DoubleClicked && canRun) {
    services.run(command);
  }
  toolkit::ContextMenu(f, el, [&](const Element&) {
    if (toolkit::MenuItem(f, "运行", {.enabled = canRun})) {
      services.run(command);
    }
    toolkit::MenuSeparator(f);
    if (toolkit::MenuItem(f, "编辑")) {
      openQuickCommandEditor(state, command);
    }
    // The caller passes movable as false during a search: the stored neighbour that a move swaps
    // with may not be in view, and the row would seem to stay put.
    if (toolkit::MenuItem(f, "上移", {.enabled = movable && !first})) {
      move(state, services.store, command.ID, -1);
    }
    if (toolkit::MenuItem(f, "下移", {.enabled = movable && !last})) {
      move(state, services.store, command.ID, 1);
    }
    toolkit::MenuSeparator(f);
    if (toolkit::MenuItem(f, "删除", {.danger = true})) {
      deleteIfConfirmed(state, services, command);
    }
  });
}

void emptyList(Frame& f, const Theme& t, bool searching) {
  Style empty;
  empty.padding = Edges::All(4 * spacing(t));
  empty.gap = spacing(t);
  empty.align = Align::Center;
  toolkit::Column(f, empty, [&](const Element&) {
    if (searching) {
      toolkit::Text(f, "未找到匹配命令", {.size = 11.5f, .color = t.TextMuted});
      return;
    }
    toolkit::Text(f, "还没有快捷命令", {.size = 11.5f, .color = t.TextMuted});
    toolkit::Text(f, "点击 + 保存常用命令，之后一键在终端中运行",
                  {.size = 11, .color = t.TextMuted, .wrap = true, .centerLines = true});
  });
}

// Checks the form, stores it, and closes the dialog only on success; on failure the input stays
// for another try, with the reason in form.error.
void saveForm(QuickCommandsState& state, storage::Storage* store) {
  QuickCommandForm& form = state.form;
  const std::string command(util::TrimSpace(form.command));
  if (command.empty()) {
    form.error = "请输入命令";
    return;
  }
  if (store == nullptr) {
    form.error = "无法保存：数据库不可用";
    return;
  }
  model::QuickCommand saved;
  // An edit starts from the stored command, so that fields the form does not carry survive the
  // save. With an empty ID, or one no longer listed, it starts from a default command.
  if (auto it = std::ranges::find(state.commands, form.id, &model::QuickCommand::ID);
      !form.id.empty() && it != state.commands.end()) {
    saved = *it;
  }
  const std::string title(util::TrimSpace(form.title));
  // An empty title takes the command's text: a form with only "df -h" is listed as "df -h".
  saved.Title = title.empty() ? command : title;
  saved.Command = command;
  saved.Group = std::string(util::TrimSpace(form.group));
  // The checkbox asks for no Enter while the model stores whether to send it, so the value is
  // inverted here and again in openQuickCommandEditor.
  saved.SendEnter = !form.noEnter;
  if (auto ok = store->SaveQuickCommand(saved); !ok) {
    form.error = "保存失败：" + ok.error().Message();
    return;
  }
  form.open = false;
  reload(state, store);
}

}  // namespace

// The result points into the given vector, which must stay alive and unchanged for as long as the
// pointers are used.
std::vector<const model::QuickCommand*> ListedQuickCommands(
    const std::vector<model::QuickCommand>& commands, std::string_view query) {
  const std::string filter = util::ToLower(util::TrimSpace(query));
  std::vector<const model::QuickCommand*> listed;
  for (const auto& c : commands) {
    auto has = [&](const std::string& text) {
      // The filter is already trimmed and in lower case, so only the field's text needs lowering:
      // "DF" finds "df -h".
      return util::ToLower(text).find(filter) != std::string::npos;
    };
    if (filter.empty() || has(c.Title) || has(c.Command) || has(c.Group)) {
      listed.push_back(&c);
    }
  }
  return listed;
}

void openNewQuickCommand(QuickCommandsState& state) {
  // Assigning a whole new form also drops the text, ID and error of the last one.
  state.form = {.open = true};
}

void openQuickCommandEditor(QuickCommandsState& state, const model::QuickCommand& command) {
  state.form = {.open = true,
                .id = command.ID,
                .title = command.Title,
                .command = command.Command,
                .group = command.Group,
                .noEnter = !command.SendEnter};
}

// The list is read on the first draw rather than at start-up, and again only after changes.
void renderQuickCommandsPanel(Frame& f, const Theme& t, QuickCommandsState& state,
                              const QuickCommandServices& services) {
  if (!state.loaded) {
    reload(state, services.store);
  }
  Style column;
  column.grow = 1;
  column.shrink = true;
  column.align = Align::Stretch;
  column.gap = 2 * spacing(t);
  toolkit::Column(f, column, [&](const Element&) {
    toolkit::Row(f, {.gap = 2, .align = Align::Center}, [&](const Element&) {
      toolkit::TextInput(
          f, state.search,
          {.placeholder = "搜索命令...", .height = 30, .grow = 1, .key = "qc-search"});
      if (iconButton(f, t, Icons().iconPlus, "添加快捷命令", "qc-add").Clicked) {
        openNewQuickCommand(state);
      }
    });
    toolkit::Text(f, services.target.empty() ? "打开终端标签页后即可运行" : runTooltip(services),
                  {.size = 10.5f, .color = t.TextMuted, .shrink = true, .key = "qc-target"});
    if (!state.error.empty()) {
      toolkit::Text(f, state.error,
                    {.size = 11, .color = t.Danger, .key = "qc-error", .wrap = true});
    }
    // Trimmed as in ListedQuickCommands, so a search of spaces alone lists everything and leaves
    // moving enabled.
    const bool searching = !util::TrimSpace(state.search).empty();
    // Its own list: a move or a delete from a row replaces the state's while it is walked.
    const std::vector<model::QuickCommand> all = state.commands;
    // These pointers go into the copy above, not into the state, so reload may replace the state's
    // list while rows are still being drawn.
    const auto listed = ListedQuickCommands(all, state.search);
    Style scroll;
    scroll.key = "qc-scroll";
    scroll.grow = 1;
    scroll.shrink = true;
    scroll.align = Align::Stretch;
    toolkit::ScrollArea(f, scroll, [&](const Element&) {
      if (listed.empty()) {
        emptyList(f, t, searching);
        return;
      }
      Style rows;
      rows.gap = kRowGap;
      rows.align = Align::Stretch;
      // The height given here must match the one commandRow sets, since the column is told a
      // single height for its rows.
      toolkit::VirtualColumn(f, rows, static_cast<int>(listed.size()), kRowHeight, [&](int i) {
        commandRow(f, t, state, services, *listed[static_cast<size_t>(i)], !searching);
      });
    });
  });
}

void renderQuickCommandDialog(Frame& f, const Theme& t, QuickCommandsState& state,
                              const QuickCommandServices& services) {
  QuickCommandForm& form = state.form;
  bool submitted = false;
  // Draws one labelled input and records Enter in it, so that submitting from any text field acts
  // like the save button.
  auto field = [&](std::string_view label, std::string& value, toolkit::InputStyle style) {
    labelled(f, t, label, [&](const Element&) {
      style.grow = 1;
      toolkit::Row(f, {}, [&](const Element&) {
        submitted |= toolkit::TextInput(f, value, style).submitted;
      });
    });
  };
  toolkit::Modal(f, form.open, dialogBox(t, "quick_command_dialog"), [&](const Element&) {
    dialogHeader(f, t, Icons().iconTerminal, form.id.empty() ? "添加快捷命令" : "编辑快捷命令");
    dialogError(f, t, form.error);
    Style inputs;
    inputs.gap = 2.5f * spacing(t);
    inputs.align = Align::Stretch;
    toolkit::Column(f, inputs, [&](const Element&) {
      field("名称", form.title,
            {.placeholder = "留空则使用命令本身", .autofocus = true, .key = "qc-form-title"});
      field("命令", form.command, {.placeholder = "如 df -h", .key = "qc-form-command"});
      field("分组（可选）", form.group, {.placeholder = "如 运维", .key = "qc-form-group"});
      toolkit::Checkbox(f, form.noEnter, "不自动回车", "qc-form-no-enter");
      toolkit::Text(f, "勾选后只把命令输入到终端，由你确认后按回车执行",
                    {.size = 11, .color = t.TextMuted, .wrap = true});
    });
    toolkit::Row(f, {.gap = 2 * spacing(t), .align = Align::Center}, [&](const Element&) {
      toolkit::Spacer(f);
      if (secondaryButton(f, "取消", {.key = "qc-form-cancel"}).Clicked) {
        form.open = false;
      }
      if (primaryButton(f, "保存", {.key = "qc-form-save"}).Clicked) {
        submitted = true;
      }
    });
  });
  // Saving waits until the modal is drawn, so the form does not change under the fields. The check
  // on open drops a submit when the dialog was closed in the same frame.
  if (submitted && form.open) {
    saveForm(state, services.store);
  }
}

}  // namespace corvane::ui
