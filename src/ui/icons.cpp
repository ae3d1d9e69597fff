/*
 * Builds the outline icons from path data in SVG syntax and keeps the parsed result in one set for
 * the whole program. Small helpers write the text of repeated shapes, a table ties each text to a
 * member of IconSet, and LoadIcons parses the table into the set that Icons returns by reference.
 * LoadIcons has to run first, as until then the icons are default values.
 */
#include "ui/icons.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <utility>

namespace corvane::ui {
namespace {

// After a failed load this holds the icons before the faulty one, and the rest remain default
// values.
IconSet loaded;

std::string num(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// A rounded rectangle as path data.
std::string roundedRect(float x, float y, float w, float h, float r) {
  // A quarter circle to a point given relative to the current one; the flags choose the short arc,
  // turning clockwise with y pointing down.
  auto arc = [&](float dx, float dy) {
    return "a" + num(r) + " " + num(r) + " 0 0 1 " + num(dx) + " " + num(dy);
  };
  // Starts right of the top left corner and runs clockwise. With x and y 4, sides of 6.5 and
  // radius 1.5 it begins at 5.50 4.00 and its straight parts are 3.50, 3.50, -3.50 and -3.50 long.
  // The radius must not exceed half the shorter side, or these lengths change sign.
  return "M" + num(x + r) + " " + num(y) + "h" + num(w - 2 * r) + arc(r, r) + "v" + num(h - 2 * r) +
         arc(-r, r) + "h" + num(2 * r - w) + arc(-r, -r) + "v" + num(2 * r - h) + arc(r, -r) + "z";
}

// Two half circles, since an arc that ends where it starts draws nothing. For centre 12 12 and
// radius 3 it goes from 9 to 15 and back.
std::string circle(float cx, float cy, float r) {
  return "M" + num(cx - r) + " " + num(cy) + "a" + num(r) + " " + num(r) + " 0 1 0 " + num(2 * r) +
         " 0a" + num(r) + " " + num(r) + " 0 1 0 " + num(-2 * r) + " 0z";
}

// A gear rim: six flat-topped teeth around the centre, few enough to read at 13 units.
std::string gearRim() {
  constexpr int kTeeth = 6;
  constexpr float kOuter = 9.5f;
  constexpr float kInner = 7;
  constexpr float kHalfTooth = 0.26f;  // radians
  // Wider than kHalfTooth, so the teeth narrow outwards, and below half the spacing of the teeth,
  // about 0.52, so neighbours don't overlap.
  constexpr float kHalfRoot = 0.4f;
  std::string d;
  for (int i = 0; i < kTeeth; ++i) {
    float a = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / kTeeth;
    auto at = [](float angle, float radius) {
      return num(12 + radius * std::cos(angle)) + " " + num(12 + radius * std::sin(angle));
    };
    // Each tooth adds four points: root, two at the tip, root. The first begins at angle -0.4 and
    // radius 7, which gives "M18.45 9.27"; the later ones start with a line that closes the gap
    // from the tooth before.
    d += (i == 0 ? "M" : "L") + at(a - kHalfRoot, kInner);
    d += "L" + at(a - kHalfTooth, kOuter) + "L" + at(a + kHalfTooth, kOuter) + "L" +
         at(a + kHalfRoot, kInner);
  }
  return d + "z";
}

// A line of no length, which shows as a round dot only when strokes have round ends.
std::string dot(float x, float y) {
  return "M" + num(x) + " " + num(y) + "h0";
}

// A new icon needs a member in IconSet and an entry here; without the entry it would stay a
// default value.
std::pair<toolkit::Icon IconSet::*, std::string> drawings[] = {
    {&IconSet::iconServer, roundedRect(3, 3.5f, 18, 7, 2.5f) + roundedRect(3, 13.5f, 18, 7, 2.5f) +
                               dot(7.5f, 7) + dot(7.5f, 17) + "M12 7h5M12 17h5"},
    {&IconSet::iconTerminal, "M5 7.5l4.5 4.5L5 16.5M12 17h7"},
    {&IconSet::iconFolder,
     "M3 7.5A2.5 2.5 0 0 1 5.5 5H9l2 2.5h7.5A2.5 2.5 0 0 1 21 10v7.5A2.5 2.5 0 0 1 18.5 20h-13A2.5 "
     "2.5 0 0 1 3 17.5z"},
    {&IconSet::iconActivity, "M3 12h4l2.5-6.5 5 13L17 12h4"},
    {&IconSet::iconPlus, "M12 5v14M5 12h14"},
    {&IconSet::iconRefresh,
     "M19.5 11A7.6 7.6 0 0 0 6 7.2M5.5 3.5v4h4M4.5 13A7.6 7.6 0 0 0 18 16.8M18.5 20.5v-4h-4"},
    {&IconSet::iconUpload,
     "M4 14.5v4A2.5 2.5 0 0 0 6.5 21h11a2.5 2.5 0 0 0 2.5-2.5v-4M12 15.5V3.5M7.5 8L12 3.5 16.5 8"},
    {&IconSet::iconGrid,
     roundedRect(4, 4, 6.5f, 6.5f, 1.5f) + roundedRect(13.5f, 4, 6.5f, 6.5f, 1.5f) +
         roundedRect(4, 13.5f, 6.5f, 6.5f, 1.5f) + roundedRect(13.5f, 13.5f, 6.5f, 6.5f, 1.5f)},
    {&IconSet::iconFile,
     "M13.5 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8.5zM13.5 3v5.5H19"},
    {&IconSet::iconClose, "M6.5 6.5l11 11M17.5 6.5l-11 11"},
    {&IconSet::iconArrowUp, "M12 19.5v-15M6 10.5l6-6 6 6"},
    {&IconSet::iconHome,
     "M3.5 11.5L12 4l8.5 7.5M6 9.5v9A1.5 1.5 0 0 0 7.5 20H10v-5.5h4V20h2.5a1.5 1.5 0 0 0 "
     "1.5-1.5v-9"},
    {&IconSet::iconChevronDown, "M6 9.5l6 6 6-6"},
    {&IconSet::iconChevronLeft, "M14.5 6l-6 6 6 6"},
    {&IconSet::iconChevronRight, "M9.5 6l6 6-6 6"},
    {&IconSet::iconTransfers, "M8 20V4.5M4 8.5l4-4 4 4M16 4v15.5M12 15.5l4 4 4-4"},
    {&IconSet::iconLayoutSingle, roundedRect(3.5f, 3.5f, 17, 17, 2.5f)},
    {&IconSet::iconLayoutColumns, roundedRect(3.5f, 3.5f, 17, 17, 2.5f) + "M12 3.5v17"},
    {&IconSet::iconLayoutGrid, roundedRect(3.5f, 3.5f, 17, 17, 2.5f) + "M12 3.5v17M3.5 12h17"},
    {&IconSet::iconSidebarCollapse,
     roundedRect(3, 4, 18, 16, 2.5f) + "M9 4v16M16 9.5L13.5 12l2.5 2.5"},
    {&IconSet::iconSidebarExpand,
     roundedRect(3, 4, 18, 16, 2.5f) + "M9 4v16M13.5 9.5L16 12l-2.5 2.5"},
    {&IconSet::iconGrip,
     dot(9, 6) + dot(15, 6) + dot(9, 12) + dot(15, 12) + dot(9, 18) + dot(15, 18)},
    {&IconSet::iconPin, "M12 16v5M8.5 3.5h7M10 3.5v6L6.5 13v3h11v-3L14 9.5v-6"},
    {&IconSet::iconSettings, gearRim() + circle(12, 12, 3)},
    {&IconSet::iconCheck, "M5 12.5l4.5 4.5L19 7"},
};

}  // namespace

util::Status LoadIcons() {
  for (const auto& [member, data] : drawings) {
    // The first text that doesn't parse ends the load and is reported.
    auto icon = toolkit::ParseIcon(data);
    if (!icon) {
      return util::Fail("解析图标", util::Error(icon.error()));
    }
    loaded.*member = std::move(*icon);
  }
  return {};
}

const IconSet& Icons() {
  return loaded;
}

}  // namespace corvane::ui
