/*
 * Turns terminal settings into text entries of a key-value store and back. Loading checks the
 * numbers and choices key by key, so one bad entry costs only that setting, while saving writes
 * the entries in turn and stops at the first failure. Both directions have to agree on the key
 * names and on the words used for cursor styles, switches and the right button.
 */
#include "ui/terminal_settings.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace corvane::ui {
namespace {

// Only the exact words count: "1" or "True" gives the fallback, not a guess.
bool flag(storage::Storage& store, const std::string& key, bool fallback) {
  const std::string text = store.GetSetting(key, fallback ? "true" : "false");
  return text == "true" ? true : text == "false" ? false : fallback;
}

// Empty text fails in from_chars, "500x" leaves end short of the text's end, and 50 is below a min
// of 100; each gives the fallback, not the nearest bound.
int number(storage::Storage& store, const std::string& key, int fallback, int min, int max) {
  const std::string text = store.GetSetting(key, "");
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value < min || value > max) {
    return fallback;
  }
  return value;
}

std::string_view cursorName(CursorStyle style) {
  switch (style) {
    case CursorStyle::Underline:
      return "underline";
    case CursorStyle::Bar:
      return "bar";
    case CursorStyle::Block:
      break;
  }
  // Also reached by a value outside the enum, so the stored word is always one that cursorStyle
  // knows.
  return "block";
}

CursorStyle cursorStyle(std::string_view name) {
  return name == "underline" ? CursorStyle::Underline
         : name == "bar"     ? CursorStyle::Bar
                             : CursorStyle::Block;
}

}  // namespace

TerminalSettings LoadTerminalSettings(storage::Storage& store) {
  // A default-constructed record supplies most fallbacks, which keeps those defaults in the struct
  // alone; the cursor style and right button name theirs as words below.
  const TerminalSettings d;
  TerminalSettings s;
  s.fontFamily = store.GetSetting("terminal_font_family", d.fontFamily);
  s.scrollbackLines = number(store, "terminal_scrollback_lines", d.scrollbackLines,
                             kScrollbackLinesMin, kScrollbackLinesMax);
  s.cursorStyle = cursorStyle(store.GetSetting("terminal_cursor_style", "block"));
  s.cursorBlink = flag(store, "terminal_cursor_blink", d.cursorBlink);
  s.bellFlash = flag(store, "terminal_bell_flash", d.bellFlash);
  s.bellTabMark = flag(store, "terminal_bell_tab_mark", d.bellTabMark);
  s.bellUrgent = flag(store, "terminal_bell_urgent", d.bellUrgent);
  s.copyOnSelect = flag(store, "terminal_copy_on_select", d.copyOnSelect);
  s.rightButton = store.GetSetting("terminal_right_button", "menu") == "paste"
                      ? RightButtonAction::Paste
                      : RightButtonAction::Menu;
  return s;
}

util::Status SaveTerminalSettings(storage::Storage& store, const TerminalSettings& s) {
  const auto text = [](bool on) { return on ? "true" : "false"; };
  const std::pair<const char*, std::string> values[] = {
      {"terminal_font_family", s.fontFamily},
      {"terminal_scrollback_lines", std::to_string(s.scrollbackLines)},
      {"terminal_cursor_style", std::string(cursorName(s.cursorStyle))},
      {"terminal_cursor_blink", text(s.cursorBlink)},
      {"terminal_bell_flash", text(s.bellFlash)},
      {"terminal_bell_tab_mark", text(s.bellTabMark)},
      {"terminal_bell_urgent", text(s.bellUrgent)},
      {"terminal_copy_on_select", text(s.copyOnSelect)},
      {"terminal_right_button", s.rightButton == RightButtonAction::Paste ? "paste" : "menu"},
  };
  // If the third entry fails, the first two have already been handed to the store and the other
  // six are not tried.
  for (const auto& [key, value] : values) {
    if (auto saved = store.SetSetting(key, value); !saved) {
      return saved;
    }
  }
  return {};
}

}  // namespace corvane::ui
