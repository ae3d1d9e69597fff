#pragma once

#include <initializer_list>
#include <string_view>

#include "toolkit/frame.h"
#include "toolkit/icons.h"
#include "toolkit/layout.h"
#include "toolkit/theme.h"

namespace corvane::ui {

// The pieces the host and quick connect dialogs share.

// The dialog's box: a content column of `width` on the surface, with its padding and shadow.
toolkit::Style dialogBox(const toolkit::Theme& t, std::string_view key, float width = 440);
// The icon and the title on one row.
void dialogHeader(toolkit::Frame& f, const toolkit::Theme& t, const toolkit::Icon& icon,
                  std::string_view title);
// The message in a red box, wrapped; nothing when it is empty. Showing or hiding it leaves the
// identities of the elements after it, and so the keyboard's place, as they were.
void dialogError(toolkit::Frame& f, const toolkit::Theme& t, std::string_view message);
// Segments of equal width, the selected one raised; the index clicked in this frame, else -1.
// Segment i has the key `key` + "_" + i.
int segmentedSwitch(toolkit::Frame& f, const toolkit::Theme& t, std::string_view key,
                    std::initializer_list<std::string_view> labels, int selected);
// A field-shaped button showing the chosen value and a chevron, which opens a choice; `grow`
// lets it span its row. Ask the element whether it was clicked.
toolkit::Element pickerButton(toolkit::Frame& f, const toolkit::Theme& t, std::string_view key,
                              std::string_view label, toolkit::Color labelColor, float grow = 0);
// A label above the controls `body` builds, in a column that spans its container.
void labelled(toolkit::Frame& f, const toolkit::Theme& t, std::string_view label,
              toolkit::Body body, float grow = 0);

}  // namespace corvane::ui
