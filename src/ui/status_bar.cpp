/*
 * Draws the strip with the service state and live session count on the left, and the addresses and
 * version on the right. The texts are worked out afresh on each call from the tabs, the active
 * session and the stored local address, so nothing here has to be kept in step with them. A click
 * on the version only sets the flag that opens the about dialog.
 */
#include "ui/status_bar.h"

#include <algorithm>
#include <string>

#include "app/version.h"
#include "toolkit/layout.h"
#include "toolkit/text.h"
#include "toolkit/tooltip.h"
#include "ui/app_view.h"
#include "ui/marks.h"
#include "ui/theme.h"

namespace corvane::ui {

void AppView::renderStatusBar(toolkit::Frame& f, const toolkit::Theme& t) {
  using toolkit::Align;
  using toolkit::Element;
  using toolkit::Style;
  const float s = spacing(t);
  // A tab whose session ended or failed shows what is left of it, but is active no more.
  const auto terminals = std::ranges::count_if(tabs, [](const WorkspaceTab& tab) {
    return tab.Type == TabTypeTerminal && !(tab.Session && tab.Session->hasEnded());
  });
  const std::string status =
      terminals == 0 ? "服务就绪" : "服务就绪 · 活跃会话 (" + std::to_string(terminals) + ")";
  std::string address = "IP: " + statusBar.localIP;
  // getActiveSession falls back to the first terminal tab, so a remote address can show even while
  // the overview is active. Local sessions and hosts without an address leave just the machine's
  // own.
  if (auto active = getActiveSession();
      active != nullptr && !model::IsLocal(*active->Host) && !active->Host->Address.empty()) {
    address = "节点: " + active->Host->Address + " | 本机: " + statusBar.localIP;
  }

  Style bar;
  bar.height = 26;
  bar.background = palette.sidebarBg;
  bar.padding = toolkit::Edges::Symmetric(0, 3 * s);
  bar.align = Align::Center;
  bar.border = palette.dividerColor;
  bar.borderWidth = 1;
  toolkit::Row(f, bar, [&](const Element&) {
    // In a narrow window the texts give way, so that the version stays at the right end.
    toolkit::Row(f, {.shrink = true, .gap = 1.5f * s, .align = Align::Center}, [&](const Element&) {
      Dot(f, 6, t.Success);
      toolkit::Text(f, status, {.size = 11, .bold = true, .color = t.Success, .shrink = true});
    });
    // The spacer takes the free width between the two groups, which holds the right one against
    // the edge.
    toolkit::Spacer(f);
    toolkit::Row(f, {.shrink = true, .gap = 2 * s, .align = Align::Center}, [&](const Element&) {
      toolkit::Text(f, address, {.size = 11, .color = t.TextMuted, .shrink = true});
      toolkit::Box(f, {.width = 1, .height = 12, .background = t.Border});
      Style version;
      version.key = "status_version";
      version.padding = toolkit::Edges::Symmetric(1, 4);
      version.radius = t.Radius - 3;
      version.align = Align::Center;
      version.hoverBackground = palette.hoverBg;
      version.clickable = true;
      Element el = toolkit::Row(f, version, [&](const Element&) {
        toolkit::Text(f, "Corvane v" + std::string(app::kVersion),
                      {.size = 11, .color = t.TextMuted});
      });
      toolkit::Tooltip(f, el, "关于 Corvane");
      // The click is known only once the row is built, hence the check after it.
      if (el.Clicked) {
        aboutModalOpen = true;
      }
    });
  });
}

}  // namespace corvane::ui
