/*
 * Builds the pieces dialogs are put together from, as toolkit elements or as a style the caller
 * lays out. Nothing is remembered between calls: the selection, label or error text comes in as an
 * argument, and a click goes back in the return value. A caller has to store the change itself and
 * pass it in again on the next frame for it to show.
 */
#include "ui/dialog_parts.h"

#include <string>

#include "toolkit/icons.h"
#include "toolkit/text.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace corvane::ui {
namespace {

using toolkit::Align;
using toolkit::Element;
using toolkit::Style;

constexpr float kDialogPadding = 24;

}  // namespace

// Only the style is made here; the caller opens the element with it. The style's width includes
// the padding, so that is added for both sides: a content width of 440 gives a box of 440 + 2 * 24
// = 488.
Style dialogBox(const toolkit::Theme& t, std::string_view key, float width) {
  Style box;
  box.key = key;
  box.width = width + 2 * kDialogPadding;
  box.padding = toolkit::Edges::All(kDialogPadding);
  box.gap = 3 * spacing(t);
  box.align = Align::Stretch;
  box.background = t.Surface;
  box.radius = t.Radius + 4;
  box.shadow = {Color::Hex(0x000000, 0x33), {0, 8}, 24, 0};
  return box;
}

void dialogHeader(toolkit::Frame& f, const toolkit::Theme& t, const toolkit::Icon& icon,
                  std::string_view title) {
  Style header;
  header.gap = 2 * spacing(t);
  header.align = Align::Center;
  toolkit::Row(f, header, [&](const Element&) {
    toolkit::IconView(f, icon, {18, 18}, t.Text);
    toolkit::Text(f, title, {.size = 16, .bold = true, .color = t.Text});
  });
}

void dialogError(toolkit::Frame& f, const toolkit::Theme& t, std::string_view message) {
  if (message.empty()) {
    return;
  }
  Style box;
  // A keyed element takes no place among its unkeyed siblings, whose identities follow their
  // positions: the fields after the message keep theirs, and the keyboard, when it comes and goes.
  box.key = "dialog_error";
  box.background = Color::Hex(0xFEE2E2);
  box.border = Color::Hex(0xFCA5A5);
  box.borderWidth = 1;
  box.padding = toolkit::Edges::Symmetric(2 * spacing(t), 3 * spacing(t));
  box.radius = t.Radius;
  box.align = Align::Stretch;
  toolkit::Column(f, box, [&](const Element&) {
    toolkit::Text(f, message, {.size = 12, .color = t.Danger, .wrap = true});
  });
}

// Clicking the segment that is already on returns its index too, so a result other than -1 need
// not mean a change. A `selected` that matches no label, such as -1, leaves the whole switch
// without a raised segment.
int segmentedSwitch(toolkit::Frame& f, const toolkit::Theme& t, std::string_view key,
                    std::initializer_list<std::string_view> labels, int selected) {
  Style track;
  track.key = key;
  track.height = 30;
  track.background = t.SurfacePressed;
  track.radius = t.Radius;
  // With 2 of padding on both sides the 30 high track leaves 26 for a segment, and the segment's
  // radius is 2 smaller so that its corners follow the track's.
  track.padding = toolkit::Edges::All(2);
  track.gap = 2;
  track.align = Align::Center;
  int clicked = -1;
  toolkit::Row(f, track, [&](const Element&) {
    int i = 0;
    for (std::string_view label : labels) {
      const bool on = i == selected;
      const std::string segmentKey = std::string(key) + "_" + std::to_string(i);
      Style segment;
      segment.key = segmentKey;
      segment.width = 0;  // equal shares, whatever the labels' widths
      segment.grow = 1;
      segment.height = 26;
      segment.radius = t.Radius - 2;
      segment.align = Align::Center;
      segment.justify = toolkit::Justify::Center;
      segment.background = on ? t.Surface : t.SurfacePressed;
      segment.clickable = true;
      const Color text = on ? t.Text : palette.ghostText;
      if (toolkit::Row(f, segment, [&](const Element&) {
            toolkit::Text(f, label, {.size = 11, .bold = true, .color = text});
          }).Clicked) {
        clicked = i;
      }
      ++i;
    }
  });
  return clicked;
}

// `body` runs inside the column, after the label and before this function returns, and receives
// the column's element.
void labelled(toolkit::Frame& f, const toolkit::Theme& t, std::string_view label,
              toolkit::Body body, float grow) {
  Style column;
  column.gap = 4;
  column.align = Align::Stretch;
  column.grow = grow;
  toolkit::Column(f, column, [&](const Element& self) {
    toolkit::Text(f, label, {.size = 12, .bold = true, .color = t.Text});
    body(self);
  });
}

toolkit::Element pickerButton(toolkit::Frame& f, const toolkit::Theme& t, std::string_view key,
                              std::string_view label, toolkit::Color labelColor, float grow) {
  toolkit::Style picker;
  picker.key = key;
  picker.grow = grow;
  picker.height = 30;
  picker.padding = toolkit::Edges::Symmetric(0, 10);
  picker.radius = t.Radius;
  picker.borderWidth = 1;
  picker.border = t.Border;
  picker.background = t.Surface;
  picker.hoverBackground = t.SurfaceHover;
  picker.align = toolkit::Align::Center;
  picker.clickable = true;
  return toolkit::Row(f, picker, [&](const toolkit::Element&) {
    // The label both grows and shrinks: a short one pushes the chevron to the right edge, and a
    // long one gives way so that the chevron keeps its place.
    toolkit::Text(f, label, {.size = 12, .color = labelColor, .grow = 1, .shrink = true});
    toolkit::IconView(f, Icons().iconChevronDown, {12, 12}, t.TextMuted);
  });
}

}  // namespace corvane::ui
