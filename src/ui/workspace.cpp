#include "toolkit/layout.h"
#include "ui/app_view.h"

namespace corvane::ui {

void AppView::renderWorkspace(toolkit::Frame& f, const toolkit::Theme& t) {
  toolkit::Style area;
  area.grow = 1;
  area.align = toolkit::Align::Stretch;
  area.background = t.Surface;
  toolkit::Column(f, area, [](const toolkit::Element&) {});
}

}  // namespace corvane::ui
