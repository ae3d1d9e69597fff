/*
 * Stateless drawing helpers built from toolkit boxes, rows and text.
 */
#include "ui/marks.h"

#include "toolkit/tooltip.h"

namespace corvane::ui {

void Dot(toolkit::Frame& f, float size, toolkit::Color colour) {
  toolkit::Style d;
  d.width = size;
  d.height = size;
  // A radius of half the side rounds the square into a circle.
  d.radius = size / 2;
  d.background = colour;
  toolkit::Box(f, d);
}

void textWithTooltip(toolkit::Frame& f, std::string_view text, const toolkit::TextStyle& style,
                     toolkit::Style box) {
  // Box and text must both shrink, or a long text would push its neighbours aside.
  box.shrink = true;
  toolkit::Element el = toolkit::Row(f, box, [&](const toolkit::Element&) {
    toolkit::TextStyle shrinking = style;
    shrinking.shrink = true;
    toolkit::Text(f, text, shrinking);
  });
  toolkit::Tooltip(f, el, text);
}

}  // namespace corvane::ui
