#include "toolkit/layout.h"
#include "ui/app_view.h"
#include "ui/theme.h"

namespace corvane::ui {

void AppView::renderStatusBar(toolkit::Frame& f, const toolkit::Theme& t) {
  toolkit::Style bar;
  bar.height = 26;
  bar.background = palette.sidebarBg;
  bar.padding = toolkit::Edges::Symmetric(0, 3 * spacing(t));
  bar.align = toolkit::Align::Center;
  bar.border = palette.dividerColor;
  bar.borderWidth = 1;
  toolkit::Row(f, bar, [](const toolkit::Element&) {});
}

}  // namespace corvane::ui
