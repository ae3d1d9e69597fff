#pragma once

#include <array>
#include <string_view>

#include "toolkit/frame.h"
#include "toolkit/theme.h"

namespace corvane::ui {

// Typing into several panes at once: whether it is on, and the panes left out of it.
struct SyncInputState {
  bool on = false;
  std::array<bool, 4> leftOut{};
};

// A pane's part in it: where the keys are typed, one that receives them, one left out.
enum class SyncRole { None, Source, Receiving, LeftOut };

SyncRole SyncRoleOf(const SyncInputState& sync, int pane, int activePane, int paneCount);

// Turns it on (every pane included again) or off.
void ToggleSyncInput(SyncInputState& sync);

// The switch beside the layout buttons; shown only while there are panes to type into. True when
// clicked.
bool SyncInputSwitch(toolkit::Frame& f, const toolkit::Theme& t, SyncInputState& sync);

// The mark in a pane's header; a click on a receiving pane's mark leaves the pane out, on a left
// out one's takes it in again. True when clicked.
bool SyncInputMark(toolkit::Frame& f, SyncInputState& sync, int pane, SyncRole role);

}  // namespace corvane::ui
