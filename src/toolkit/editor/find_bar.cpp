/*
 * Draws the bar for finding, replacing and jumping to a line, and turns clicks in it into editor
 * commands. FindBar picks the rows from s.find.bar on each call, and the fields edit the strings
 * in s.find in place. Typing a query or switching case matching searches at once, while the other
 * commands wait for a button. Focus is shared with the key handling through s.target, which names
 * the field that owns the keyboard, and s.barFieldActive, which tells whether that field has it
 * yet.
 */
#include <string>

#include "toolkit/editor/commands.h"
#include "toolkit/editor/view_parts.h"
#include "toolkit/layout.h"
#include "toolkit/painter.h"
#include "toolkit/text.h"
#include "toolkit/widgets.h"

namespace corvane::toolkit::editor {
namespace {

constexpr float kFieldWidth = 220;
constexpr float kFieldHeight = 26;
constexpr float kControlHeight = 24;
constexpr float kLabelSize = 12;

// True in the frame of the click. A button that is on keeps the same background under the pointer,
// so hovering does not hide its state.
bool barButton(Frame& f, std::string_view label, std::string_view key, const Palette& p,
               bool on = false) {
  const Theme& t = f.CurrentTheme();
  Style b;
  b.height = kControlHeight;
  b.padding = Edges::Symmetric(0, 8);
  b.radius = 4;
  b.align = Align::Center;
  b.clickable = true;
  b.cursor = Cursor::Hand;
  b.key = key;
  b.background = on ? t.Selection : kTransparent;
  b.hoverBackground = on ? t.Selection : t.SurfaceHover;
  b.pressedBackground = t.SurfacePressed;
  b.border = on ? t.Focus : p.barBorder;
  b.borderWidth = 1;
  return Row(f, b, [&](const Element&) { Text(f, label, {.size = kLabelSize, .color = p.text}); })
      .Clicked;
}

// A field of the bar: it takes Dear ImGui's keyboard whenever the view sends keys its way, and
// sends them its way when clicked.
bool barField(Frame& f, State& s, std::string& value, std::string_view placeholder,
              std::string_view key, KeyTarget target, bool keyboard) {
  // Focus is requested only until it arrives: OpenBar clears barFieldActive, this call passes
  // takeFocus, and once the field reports focus the flag is set and later frames stop asking.
  const bool wanted = keyboard && s.target == target;
  InputResult r = TextInput(f, value,
                            {.placeholder = placeholder,
                             .width = kFieldWidth,
                             .height = kFieldHeight,
                             .fontSize = kLabelSize,
                             .takeFocus = wanted && !s.barFieldActive,
                             .key = key});
  // The target moves before the flag is updated, so a newly clicked field records its own focus.
  // On a click from the find field to the replacement field, the first clears the flag and the
  // second, drawn later, sets it again.
  if (r.focused) {
    s.target = target;
  }
  if (s.target == target) {
    s.barFieldActive = r.focused;
  }
  return r.changed;
}

// Selects the first match at or after the selection's start, as the query is typed.
void searchAsTyped(State& s) {
  if (s.find.query.empty()) {
    s.find.notFound = false;
    return;
  }
  // Going back to the selection's start lets a longer query match in the same place: with "ab"
  // selected, typing "abc" can still find the text that begins there.
  s.MoveTo(s.Selection().first);
  FindNext(s, false);
}

void findRow(Frame& f, State& s, const Palette& p, bool keyboard) {
  Row(f, {.gap = 6, .align = Align::Center}, [&](const Element&) {
    if (barField(f, s, s.find.query, "查找", "editor-find", KeyTarget::FindField, keyboard)) {
      searchAsTyped(s);
    }
    // The flag flips before the search, which then runs from the same start under the new rule.
    if (barButton(f, "区分大小写", "editor-match-case", p, s.find.matchCase)) {
      s.find.matchCase = !s.find.matchCase;
      searchAsTyped(s);
    }
    if (barButton(f, "上一个", "editor-find-previous", p)) {
      FindNext(s, true);
    }
    if (barButton(f, "下一个", "editor-find-next", p)) {
      FindNext(s, false);
    }
    if (s.find.notFound) {
      Text(f, "无匹配", {.size = kLabelSize, .color = f.CurrentTheme().Danger});
    }
    Spacer(f);
    if (barButton(f, "关闭", "editor-bar-close", p)) {
      CloseBar(s);
    }
  });
}

void replaceRow(Frame& f, State& s, const Palette& p, bool keyboard) {
  Row(f, {.gap = 6, .align = Align::Center}, [&](const Element&) {
    // The result is ignored because a new replacement text does not change what matches.
    barField(f, s, s.find.replacement, "替换为", "editor-replace", KeyTarget::ReplaceField,
             keyboard);
    if (barButton(f, "替换", "editor-replace-one", p)) {
      ReplaceNext(s);
    }
    if (barButton(f, "全部替换", "editor-replace-all", p)) {
      ReplaceEveryMatch(s);
    }
  });
}

void lineRow(Frame& f, State& s, const Palette& p, bool keyboard) {
  Row(f, {.gap = 6, .align = Align::Center}, [&](const Element&) {
    Text(f, "跳转到行", {.size = kLabelSize, .color = p.muted});
    barField(f, s, s.find.line, "行号", "editor-line", KeyTarget::LineField, keyboard);
    // The click is tested first, so GoToLine runs only when the button is pressed, and a rejected
    // number leaves the bar open for correction.
    if (barButton(f, "跳转", "editor-go", p) && GoToLine(s, s.find.line)) {
      CloseBar(s);
    }
    Spacer(f);
    if (barButton(f, "关闭", "editor-bar-close", p)) {
      CloseBar(s);
    }
  });
}

}  // namespace

void FindBar(Frame& f, State& s, const Palette& p, bool keyboard) {
  Style bar;
  bar.padding = Edges::Symmetric(6, 8);
  bar.gap = 6;
  bar.background = p.barBackground;
  bar.align = Align::Stretch;
  bar.key = "editor-bar";
  Element el = Column(f, bar, [&](const Element&) {
    switch (s.find.bar) {
      case Bar::Find:
        findRow(f, s, p, keyboard);
        break;
      case Bar::Replace:
        findRow(f, s, p, keyboard);
        replaceRow(f, s, p, keyboard);
        break;
      case Bar::GoToLine:
        lineRow(f, s, p, keyboard);
        break;
      case Bar::None:
        break;
    }
  });
  // The border needs the column's final bounds, so it is painted after the rows: a bar ending at y
  // = 38 gets a line from 37 to 38.
  Painter(f).FillRect({{el.Bounds.min.x, el.Bounds.max.y - 1}, el.Bounds.max}, p.barBorder);
}

}  // namespace corvane::toolkit::editor
