#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/quick_command.h"
#include "core/storage/storage.h"
#include "toolkit/frame.h"
#include "toolkit/message_box.h"
#include "toolkit/theme.h"

namespace corvane::ui {

// The add and edit dialog of a quick command.
struct QuickCommandForm {
  bool open = false;
  std::string id{};  // empty: a new command
  std::string title{};
  std::string command{};
  std::string group{};
  bool noEnter = false;
  std::string error{};
};

// The sidebar's saved commands: the list as stored, its search, the dialog, and why the last
// change could not be saved.
struct QuickCommandsState {
  std::vector<model::QuickCommand> commands;
  bool loaded = false;
  std::string search;
  std::string error;
  QuickCommandForm form;
};

// What the panel needs from the window around it.
struct QuickCommandServices {
  storage::Storage* store = nullptr;
  // Where a command would run now, for the tooltip and the run buttons; empty: nowhere.
  std::string target;
  // Types the command into the terminals it runs in.
  std::function<void(const model::QuickCommand&)> run;
  std::function<void(const toolkit::MessageBox&, std::function<void(std::optional<int>)>)> ask;
};

// The commands a search lists, in stored order: those whose title, command or group contains the
// trimmed query, ignoring case; all for an empty query.
std::vector<const model::QuickCommand*> ListedQuickCommands(
    const std::vector<model::QuickCommand>& commands, std::string_view query);

// The panel: search, add button, and one row per listed command with its run button and a menu
// to edit, move and delete it.
void renderQuickCommandsPanel(toolkit::Frame& f, const toolkit::Theme& t, QuickCommandsState& state,
                              const QuickCommandServices& services);
// The add and edit dialog, while open.
void renderQuickCommandDialog(toolkit::Frame& f, const toolkit::Theme& t, QuickCommandsState& state,
                              const QuickCommandServices& services);

void openNewQuickCommand(QuickCommandsState& state);
void openQuickCommandEditor(QuickCommandsState& state, const model::QuickCommand& command);

}  // namespace corvane::ui
