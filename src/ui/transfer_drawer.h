#pragma once

#include "session/terminal_session.h"
#include "toolkit/frame.h"
#include "toolkit/theme.h"

namespace corvane::ui {

// What the drawer's buttons do: cancel an unfinished task or remove a finished one (by ID), and
// clear every completed task.
struct TransferActions {
  std::function<void(const std::string&)> cancel;
  std::function<void(const std::string&)> remove;
  std::function<void()> clearCompleted;
};

// The strip under a remote session's terminal listing its uploads and downloads, newest first,
// with a cancel button for the ones not yet finished and a remove button for the others. Its
// height follows the number of tasks.
void renderTransferDrawer(toolkit::Frame& f, const toolkit::Theme& t, session::TerminalSession& s,
                          transfer::Manager& manager);
// The same over a list of tasks, newest first.
void renderTransferDrawer(toolkit::Frame& f, const toolkit::Theme& t, session::TerminalSession& s,
                          const std::vector<std::shared_ptr<transfer::Task>>& tasks,
                          const TransferActions& actions);

// How often the drawer and the header's transfer button redraw while a copy runs: as often as a
// copy publishes its progress.
inline constexpr double kTransferProgressSeconds = 0.5;

// The drawer's height for a number of tasks: one row per task up to four, at least one.
float transferDrawerHeight(size_t tasks);

}  // namespace corvane::ui
