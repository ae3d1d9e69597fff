/*
 * Draws the terminal tab of the settings dialog anew in each frame and reports edits through the
 * model's callbacks. A control that edits a setting copies the whole record, alters its own field
 * and hands the copy to model.change, so the settings are never written here. The font size
 * travels apart from that record, through changeFontSize. The typed scrollback text lives in the
 * tab state instead of the model, so ResetTerminalSettingsTab has to run before the first frame,
 * or the field starts out empty with the error hint.
 */
#include "ui/terminal_settings_tab.h"

#include <charconv>
#include <optional>
#include <vector>

#include "toolkit/icons.h"
#include "toolkit/layout.h"
#include "toolkit/menus.h"
#include "toolkit/text.h"
#include "toolkit/widgets.h"
#include "ui/buttons.h"
#include "ui/dialog_parts.h"
#include "ui/icons.h"
#include "ui/terminal_zoom.h"
#include "ui/theme.h"

namespace corvane::ui {
namespace {

using toolkit::Align;
using toolkit::Element;
using toolkit::Frame;
using toolkit::Style;
using toolkit::Theme;

// One width for every label makes the controls of all fields start at the same position.
constexpr float kLabelWidth = 64;

// A field's name at the left, its controls after it.
void field(Frame& f, const Theme& t, std::string_view label, toolkit::Body controls) {
  Style row;
  row.gap = 2 * spacing(t);
  row.align = Align::Center;
  row.minHeight = 30;
  toolkit::Row(f, row, [&](const Element& self) {
    Style name;
    name.width = kLabelWidth;
    toolkit::Row(f, name, [&](const Element&) {
      toolkit::Text(f, label, {.size = 12, .bold = true, .color = t.Text});
    });
    controls(self);
  });
}

// Gives nothing for bad text, where loading would give a default, so that half-typed input can be
// told from a real value. While 5000 is being typed, "5" and "50" are below the minimum and yield
// nothing, but "500" is already a valid number.
std::optional<int> scrollbackLines(std::string_view text) {
  int lines = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), lines);
  if (error != std::errc{} || end != text.data() + text.size() || lines < kScrollbackLinesMin ||
      lines > kScrollbackLinesMax) {
    return std::nullopt;
  }
  return lines;
}

void fontFamilyField(Frame& f, const Theme& t, TerminalSettingsTabState& tab,
                     const TerminalSettingsTabModel& model) {
  const std::string& current = model.settings.fontFamily;
  Element button =
      pickerButton(f, t, "terminal-font-family",
                   current.empty() ? kBuiltinFontName : std::string_view(current), t.Text, 1);
  // No value means that the list of installed fonts is not ready yet, which differs from a list
  // that is ready but empty.
  const std::optional<std::vector<std::string>> families = tab.fonts.Get(f.Waker());
  toolkit::ClickMenu(f, button, [&](const Element&) {
    TerminalSettings changed = model.settings;
    // The built-in font owns key 0 and the installed families count from 1, so the two kinds of
    // entry never share a key.
    if (toolkit::MenuItem(f, kBuiltinFontName, {.key = "terminal-font-family_0"})) {
      // The empty name stands for the built-in font; its display name must not be stored as if it
      // were a family.
      changed.fontFamily.clear();
      model.change(changed);
    }
    if (!families) {
      toolkit::MenuItem(f, "正在读取已安装的字体…", {.enabled = false});
      // Leaves only the menu's body; the built-in font above can be chosen even before the list
      // arrives.
      return;
    }
    for (size_t i = 0; i < families->size(); ++i) {
      const std::string key = "terminal-font-family_" + std::to_string(i + 1);
      if (toolkit::MenuItem(f, (*families)[i], {.key = key})) {
        changed.fontFamily = (*families)[i];
        model.change(changed);
      }
    }
  });
}

void fontSizeField(Frame& f, const Theme& t, const TerminalSettingsTabModel& model) {
  Style row;
  row.gap = spacing(t);
  row.align = Align::Center;
  toolkit::Row(f, row, [&](const Element&) {
    // The buttons are disabled at the bounds, "-" at 6 and "+" at 48, so a click asks for a size
    // within them. The callback takes the new size and not a step: "-" at 13 sends 12.
    if (compactButton(f, "-",
                      {.width = 28,
                       .key = "terminal-font-size-down",
                       .enabled = model.fontSize > kTerminalFontSizeMin})
            .Clicked) {
      model.changeFontSize(model.fontSize - 1);
    }
    Style value;
    value.width = 32;
    value.justify = toolkit::Justify::Center;
    toolkit::Row(f, value, [&](const Element&) {
      toolkit::Text(f, std::to_string(model.fontSize),
                    {.size = 12, .bold = true, .color = t.Text, .key = "terminal-font-size"});
    });
    if (compactButton(f, "+",
                      {.width = 28,
                       .key = "terminal-font-size-up",
                       .enabled = model.fontSize < kTerminalFontSizeMax})
            .Clicked) {
      model.changeFontSize(model.fontSize + 1);
    }
    toolkit::Text(f, "Ctrl+= / Ctrl+- / Ctrl+0", {.size = 11, .color = t.TextMuted});
  });
}

void scrollbackField(Frame& f, const Theme& t, TerminalSettingsTabState& tab,
                     const TerminalSettingsTabModel& model) {
  // Parsed before the input below can change the text, so the hint judges the text as it stood
  // when the frame began.
  const std::optional<int> typed = scrollbackLines(tab.scrollbackText);
  Style column;
  column.gap = 4;
  column.grow = 1;
  toolkit::Column(f, column, [&](const Element&) {
    toolkit::Row(f, {.gap = spacing(t), .align = Align::Center}, [&](const Element&) {
      const toolkit::InputResult input = toolkit::TextInput(
          f, tab.scrollbackText, {.width = 110, .height = 30, .key = "terminal-scrollback"});
      toolkit::Text(f, "行", {.size = 12, .color = t.Text});
      // Leaves only this row's body; the hint under it is still drawn.
      if (!input.changed) {
        return;
      }
      // Parsed again because the input has just edited the text. An edit that leaves the number
      // the same, such as "500" to "0500", reports no change, and neither does text that is no
      // valid number.
      if (auto lines = scrollbackLines(tab.scrollbackText);
          lines && *lines != model.settings.scrollbackLines) {
        TerminalSettings changed = model.settings;
        changed.scrollbackLines = *lines;
        model.change(changed);
      }
    });
    if (typed) {
      toolkit::Text(f, "对之后新开的终端生效", {.size = 11, .color = t.TextMuted});
    } else {
      // The message spells out kScrollbackLinesMin and kScrollbackLinesMax, so it has to be
      // changed together with them.
      toolkit::Text(f, "请输入 100 到 1000000 之间的整数", {.size = 11, .color = t.Danger});
    }
  });
}

void cursorFields(Frame& f, const Theme& t, const TerminalSettingsTabModel& model) {
  field(f, t, "光标样式", [&](const Element&) {
    toolkit::Column(f, {.grow = 1, .align = Align::Stretch}, [&](const Element&) {
      // The labels follow the order of CursorStyle, because positions are cast to and from the
      // enum: Block is 0, Underline 1, Bar 2. A new style needs its label at the same position.
      const int picked = segmentedSwitch(f, t, "terminal-cursor-style", {"方块", "下划线", "竖线"},
                                         static_cast<int>(model.settings.cursorStyle));
      // A negative result picks nothing, and choosing the current style again reports no change.
      if (picked >= 0 && picked != static_cast<int>(model.settings.cursorStyle)) {
        TerminalSettings changed = model.settings;
        changed.cursorStyle = static_cast<CursorStyle>(picked);
        model.change(changed);
      }
    });
  });
  field(f, t, "光标闪烁", [&](const Element&) {
    // The switch edits a local copy, as the model's settings are const; the new value then goes
    // out in a full record.
    bool blink = model.settings.cursorBlink;
    if (toolkit::Switch(f, blink, "terminal-cursor-blink")) {
      TerminalSettings changed = model.settings;
      changed.cursorBlink = blink;
      model.change(changed);
    }
  });
}

void bellField(Frame& f, const Theme& t, const TerminalSettingsTabModel& model) {
  field(f, t, "响铃", [&](const Element&) {
    Style row;
    row.gap = 2.5f * spacing(t);
    row.align = Align::Center;
    toolkit::Row(f, row, [&](const Element&) {
      // The three checkboxes edit one shared copy, so their flips go out in a single call to
      // model.change.
      TerminalSettings changed = model.settings;
      bool flipped = toolkit::Checkbox(f, changed.bellFlash, "视觉闪烁", "terminal-bell-flash");
      // The checkbox call stands to the left of ||, so it runs even when an earlier box was
      // flipped. With the operands swapped, short-circuiting would leave this box out of that
      // frame.
      flipped =
          toolkit::Checkbox(f, changed.bellTabMark, "后台标签标记", "terminal-bell-tab-mark") ||
          flipped;
      flipped =
          toolkit::Checkbox(f, changed.bellUrgent, "窗口提醒", "terminal-bell-urgent") || flipped;
      if (flipped) {
        model.change(changed);
      }
    });
  });
}

void mouseFields(Frame& f, const Theme& t, const TerminalSettingsTabModel& model) {
  field(f, t, "选中即复制", [&](const Element&) {
    bool copy = model.settings.copyOnSelect;
    if (toolkit::Switch(f, copy, "terminal-copy-on-select")) {
      TerminalSettings changed = model.settings;
      changed.copyOnSelect = copy;
      model.change(changed);
    }
    toolkit::Text(f, "选中的文字同时放入剪贴板", {.size = 11, .color = t.TextMuted});
  });
  field(f, t, "右键", [&](const Element&) {
    toolkit::Column(f, {.grow = 1, .gap = 4, .align = Align::Stretch}, [&](const Element&) {
      const int current = static_cast<int>(model.settings.rightButton);
      // The labels follow RightButtonAction in the same way as the cursor styles: Menu is 0, Paste
      // is 1.
      const int picked =
          segmentedSwitch(f, t, "terminal-right-button", {"弹出菜单", "粘贴"}, current);
      if (picked >= 0 && picked != current) {
        TerminalSettings changed = model.settings;
        changed.rightButton = static_cast<RightButtonAction>(picked);
        model.change(changed);
      }
      toolkit::Text(f, "选择粘贴时，Shift+右键仍弹出菜单", {.size = 11, .color = t.TextMuted});
    });
  });
}

}  // namespace

// Replaces whatever was typed with the number in force. The font list in the tab state is left
// alone, so it need not be read again for a reopened dialog.
void ResetTerminalSettingsTab(TerminalSettingsTabState& tab, const TerminalSettings& settings) {
  tab.scrollbackText = std::to_string(settings.scrollbackLines);
}

void RenderTerminalSettingsTab(Frame& f, const Theme& t, TerminalSettingsTabState& tab,
                               const TerminalSettingsTabModel& model) {
  toolkit::Text(f, "终端", {.size = 12, .bold = true, .color = t.Text});
  field(f, t, "字体", [&](const Element&) { fontFamilyField(f, t, tab, model); });
  field(f, t, "字号", [&](const Element&) { fontSizeField(f, t, model); });
  field(f, t, "回滚行数", [&](const Element&) { scrollbackField(f, t, tab, model); });
  cursorFields(f, t, model);
  bellField(f, t, model);
  mouseFields(f, t, model);
}

}  // namespace corvane::ui
