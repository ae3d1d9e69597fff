#include "ui/marks.h"

#include "toolkit/layout.h"

namespace corvane::ui {

void Dot(toolkit::Frame& f, float size, toolkit::Color colour) {
  toolkit::Style d;
  d.width = size;
  d.height = size;
  d.radius = size / 2;
  d.background = colour;
  toolkit::Box(f, d);
}

}  // namespace corvane::ui
