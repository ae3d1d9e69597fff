/*
 * Compares a terminal's running bell count with two marks kept in the tab, BellsHeard for
 * attention requests and BellsSeen for the visible mark.
 */
#include "ui/tab_bells.h"

#include <mutex>

#include "toolkit/input.h"
#include "toolkit/layout.h"

namespace corvane::ui {

bool NoteTabBells(toolkit::Frame& f, WorkspaceTab& tab, bool onScreen,
                  const TerminalSettings& settings) {
  if (tab.Type != TabTypeTerminal || tab.Session == nullptr) {
    return false;
  }
  // The copy taken under the lock keeps the terminal alive while its bells are read.
  std::shared_ptr<toolkit::terminal::View> term;
  {
    std::lock_guard lock(tab.Session->mu);
    term = tab.Session->Term;
  }
  const std::uint64_t bells = term ? term->Bells() : 0;
  if (bells > tab.BellsHeard && !onScreen && settings.bellUrgent) {
    toolkit::RequestAttention(f);
  }
  // With both marks at 3 and 5 bells, attention is requested once, but the tab stays marked.
  tab.BellsHeard = bells;
  // A reconnect's terminal counts its bells from nothing.
  if (onScreen || !settings.bellTabMark || bells < tab.BellsSeen) {
    tab.BellsSeen = bells;
  }
  return bells > tab.BellsSeen;
}

void BellMark(toolkit::Frame& f, const toolkit::Theme& t, std::string_view key) {
  toolkit::Style mark;
  mark.key = key;
  mark.width = 6;
  mark.height = 6;
  mark.radius = 3;
  mark.background = t.Warning;
  toolkit::Box(f, mark);
}

}  // namespace corvane::ui
