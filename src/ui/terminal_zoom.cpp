/*
 * Keeps the one font size shared by the terminals: reads it from stored text, changes it by
 * keyboard and saves it. The shortcuts all end in setTerminalFontSize, which clamps the size, asks
 * for a redraw and writes to the store.
 */
#include "ui/terminal_zoom.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <string>
#include <utility>

#include "core/util/log.h"
#include "toolkit/input.h"
#include "ui/app_view.h"

namespace corvane::ui {
namespace {

using toolkit::Key;
using toolkit::ModCtrl;
using toolkit::ModShift;

// True when one of the chords went down in this frame; its stroke is then taken.
bool takeAny(toolkit::Frame& f, std::initializer_list<std::pair<unsigned, Key>> chords) {
  for (auto [mods, key] : chords) {
    if (toolkit::Shortcut(f, mods, key)) {
      return true;
    }
  }
  return false;
}

}  // namespace

// A size out of bounds gives the default and not the nearest bound: "60" yields 13, whereas
// setTerminalFontSize(60) yields 48.
int ParseTerminalFontSize(std::string_view text) {
  int size = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
  if (error != std::errc{} || end != text.data() + text.size() || size < kTerminalFontSizeMin ||
      size > kTerminalFontSizeMax) {
    return kTerminalFontSizeDefault;
  }
  return size;
}

void AppView::zoomShortcuts(toolkit::Frame& f) {
  // Ctrl with "+" or "=", with or without the Shift that types the "+" on most keyboards.
  while (takeAny(
      f, {{ModCtrl, Key::Equals}, {ModCtrl | ModShift, Key::Equals}, {ModCtrl, Key::KeypadPlus}})) {
    // Runs once for each stroke taken, so two presses within one frame move the size by two
    // points.
    zoomTerminals(1);
  }
  while (takeAny(f, {{ModCtrl, Key::Minus}, {ModCtrl, Key::KeypadMinus}})) {
    zoomTerminals(-1);
  }
  while (takeAny(f, {{ModCtrl, Key::Num0}, {ModCtrl, Key::Keypad0}})) {
    setTerminalFontSize(kTerminalFontSizeDefault);
  }
}

void AppView::zoomTerminals(int steps) {
  setTerminalFontSize(terminalFontSize + steps);
}

void AppView::setTerminalFontSize(int size) {
  size = std::clamp(size, kTerminalFontSizeMin, kTerminalFontSizeMax);
  // Compared after clamping: a step up from 48 comes back to 48 and causes neither a redraw nor a
  // write.
  if (size == terminalFontSize) {
    return;
  }
  terminalFontSize = size;
  requestRedraw();
  // The new size is already in force here, so a missing store or a failed write costs only its
  // persistence.
  if (app != nullptr && app->Store != nullptr) {
    const std::string key(kTerminalFontSizeSetting);
    if (auto saved = app->Store->SetSetting(key, std::to_string(size)); !saved) {
      util::log::Warning("failed to save " + key + ": " + saved.error().Message());
    }
  }
}

}  // namespace corvane::ui
