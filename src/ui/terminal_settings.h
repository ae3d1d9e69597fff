#pragma once

#include <string>

#include "core/storage/storage.h"

namespace corvane::ui {

enum class CursorStyle { Block, Underline, Bar };
enum class RightButtonAction { Menu, Paste };

// How every terminal looks and behaves, one profile for all, kept in the settings table. A
// program's own requests (a cursor shape, say) win over these while it runs.
struct TerminalSettings {
  std::string fontFamily;  // empty: the monospace font the program carries
  int scrollbackLines = 10000;
  CursorStyle cursorStyle = CursorStyle::Block;
  bool cursorBlink = true;
  bool bellFlash = true;
  bool bellTabMark = true;
  bool bellUrgent = true;
  bool copyOnSelect = false;
  RightButtonAction rightButton = RightButtonAction::Menu;
};

inline constexpr int kScrollbackLinesMin = 100;
inline constexpr int kScrollbackLinesMax = 1000000;

// Stored values out of range or unreadable fall back to the defaults, one by one.
TerminalSettings LoadTerminalSettings(storage::Storage& store);
util::Status SaveTerminalSettings(storage::Storage& store, const TerminalSettings& settings);

}  // namespace corvane::ui
