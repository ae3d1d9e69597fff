#pragma once

#include <functional>
#include <string>

#include "toolkit/font_families.h"
#include "toolkit/frame.h"
#include "toolkit/theme.h"
#include "ui/terminal_settings.h"

namespace corvane::ui {

// What the settings' terminal tab keeps between frames.
struct TerminalSettingsTabState {
  // The scrollback field as typed; only a number within the bounds reaches the settings.
  std::string scrollbackText;
  toolkit::MonospaceFamilies fonts;
};

// The settings the tab shows and where its changes go; each change applies at once.
struct TerminalSettingsTabModel {
  const TerminalSettings& settings;
  int fontSize;
  std::function<void(const TerminalSettings&)> change;
  std::function<void(int)> changeFontSize;
};

// The built-in font's name in the font choice, the first entry.
inline constexpr std::string_view kBuiltinFontName = "内置等宽字体";

// The fields as the settings are now; as the dialog opens.
void ResetTerminalSettingsTab(TerminalSettingsTabState& tab, const TerminalSettings& settings);
void RenderTerminalSettingsTab(toolkit::Frame& f, const toolkit::Theme& t,
                               TerminalSettingsTabState& tab,
                               const TerminalSettingsTabModel& model);

}  // namespace corvane::ui
