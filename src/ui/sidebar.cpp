/*
 * Builds the sidebar from top to bottom: the brand with its buttons, the tab switch, the chosen
 * panel and the preferences button. sidebarTab links the middle parts: the switch writes it and
 * the body reads it later in the same frame. The header and the footer draw no dialogs themselves;
 * their clicks raise a flag or call a function that opens one.
 */
#include <string>

#include "toolkit/anim.h"
#include "toolkit/icons.h"
#include "toolkit/image.h"
#include "toolkit/layout.h"
#include "toolkit/menus.h"
#include "toolkit/painter.h"
#include "toolkit/text.h"
#include "toolkit/tooltip.h"
#include "ui/app_view.h"
#include "ui/buttons.h"
#include "ui/icons.h"
#include "ui/logo.h"
#include "ui/theme.h"

namespace corvane::ui {
namespace {

using toolkit::Align;
using toolkit::Edges;
using toolkit::Element;
using toolkit::Frame;
using toolkit::Style;
using toolkit::Theme;

// How long the highlight takes to slide to another tab, in seconds.
constexpr double kPillSeconds = 0.18;
// Must equal the number of segment calls in renderSidebarTabSwitch, because the highlight's width
// is computed from it.
constexpr int kSidebarTabs = 3;

}  // namespace

void AppView::renderSidebar(Frame& f, const Theme& t) {
  Style column;
  column.grow = 1;
  column.align = Align::Stretch;
  column.background = palette.sidebarBg;
  column.padding = Edges::All(2 * spacing(t));
  column.gap = 2 * spacing(t);
  toolkit::Column(f, column, [&](const Element&) {
    renderSidebarHeader(f, t);
    renderSidebarTabSwitch(f, t);
    // Stands before the branch on the tab, so it runs whichever panel is shown.
    syncHostDragView();
    Style body;
    // The body takes the height the other parts leave and gives way when there is little, which
    // keeps the footer at the bottom edge.
    body.grow = 1;
    body.shrink = true;
    body.align = Align::Stretch;
    toolkit::Column(f, body, [&](const Element&) {
      if (sidebarTab == 0) {
        renderSidebarHostList(f, t);
      } else if (sidebarTab == 1) {
        renderSidebarFilePanel(f, t);
      } else {
        renderQuickCommandsPanel(f, t, quickCommands, quickCommandServices());
      }
    });
    renderSidebarFooter(f, t);
  });
}

void AppView::renderSidebarHeader(Frame& f, const Theme& t) {
  Style header;
  header.height = 28;
  header.padding = Edges::Symmetric(0, spacing(t));
  header.align = Align::Center;
  toolkit::Row(f, header, [&](const Element&) {
    Style brand;
    brand.key = "sidebar_brand";
    brand.gap = 1.5f * spacing(t);
    brand.padding = Edges::Symmetric(2, 4);
    brand.radius = t.Radius - 2;
    brand.align = Align::Center;
    brand.hoverBackground = palette.hoverBg;
    brand.clickable = true;
    Element el = toolkit::Row(f, brand, [&](const Element&) {
      toolkit::ImageView(f, appLogo(), {24, 24});
      toolkit::Text(f, "Corvane", {.size = 13, .bold = true, .color = t.Text});
    });
    toolkit::Tooltip(f, el, "关于 Corvane");
    if (el.Clicked) {
      aboutModalOpen = true;
    }
    toolkit::Spacer(f);
    Style buttons;
    buttons.gap = 2;
    buttons.align = Align::Center;
    toolkit::Row(f, buttons, [&](const Element&) {
      // The Element is kept because the menu is attached to this button; the click is left to
      // ClickMenu.
      const Element add = iconButton(f, t, Icons().iconPlus, "添加或导入主机", "sidebar_add");
      toolkit::ClickMenu(f, add, [&](const Element&) {
        if (toolkit::MenuItem(f, "添加 SSH 主机", {.key = "sidebar_add_host"})) {
          openCreateModal();
        }
        if (toolkit::MenuItem(f, "导入 SSH 配置", {.key = "sidebar_import_ssh_config"})) {
          // The import reads the config through a loader, and redraw is the waker that loader is
          // started with.
          openSshConfigImport(sshConfigImport, redraw);
        }
      });
      if (iconButton(f, t, Icons().iconSidebarCollapse, "折叠侧边栏 (Ctrl+Shift+B)").Clicked) {
        ToggleSidebar();
      }
    });
  });
}

void AppView::renderSidebarTabSwitch(Frame& f, const Theme& t) {
  Style track;
  track.key = "sidebar_tab_segmented";
  track.height = 28;
  track.background = t.SurfacePressed;
  track.radius = t.Radius;
  track.padding = Edges::All(2);
  track.gap = 2;
  track.align = Align::Center;
  toolkit::Row(f, track, [&](const Element& self) {
    // The tab number as a moving value: on the way from tab 0 to tab 1 it passes through the
    // fractions between them, and the highlight is placed by it.
    float position = toolkit::Animate(f, "sidebar_tab_pos", static_cast<float>(sidebarTab),
                                      kPillSeconds, toolkit::Easing::EaseOut);
    // Takes off the track's padding of 2 on both sides. The literals here and below repeat
    // track.padding and track.gap, so they have to change together.
    const float inner = self.Bounds.Width() - 4;
    // Three segments have two gaps of 2 between them. A track 208 wide has 204 inside, less 4 for
    // the gaps is 200, so the highlight is about 66.7 wide. Tab 1 then starts 2 + 68.7 from the
    // track's left edge.
    const float pillWidth = (inner - 2 * (kSidebarTabs - 1)) / kSidebarTabs;
    const toolkit::Vec2 origin{self.Bounds.min.x + 2 + (2 + pillWidth) * position,
                               self.Bounds.min.y + 2};
    const toolkit::Rect pill =
        toolkit::Rect::FromSize(origin, {pillWidth, self.Bounds.Height() - 4});
    // Painted before the segments are built, so that the icons and labels lie on top of the
    // highlight.
    toolkit::Painter paint(f);
    paint.DropShadow(pill, t.Radius - 2, {Color::Hex(0x000000, 0x14), {0, 1}, 2, 0});
    paint.FillRect(pill, t.Surface, t.Radius - 2);

    // The segments grow equally, which is what makes them line up with the computed highlight.
    auto segment = [&](int tab, const toolkit::Icon& icon, const std::string& label) {
      Style seg;
      seg.grow = 1;
      seg.height = 24;
      seg.radius = t.Radius - 2;
      seg.align = Align::Center;
      seg.justify = toolkit::Justify::Center;
      seg.gap = spacing(t);
      seg.clickable = true;
      Color colour = sidebarTab == tab ? t.Text : palette.ghostText;
      Element el = toolkit::Row(f, seg, [&](const Element&) {
        toolkit::IconView(f, icon, {12, 12}, colour);
        toolkit::Text(f, label, {.size = 11, .bold = true, .color = colour});
      });
      // The colours and the highlight above were settled with the old tab, so they follow in the
      // next frame, while the panel below already changes in this one.
      if (el.Clicked) {
        sidebarTab = tab;
      }
    };
    // Without an app the label shows a count of 0.
    const size_t hosts = app != nullptr ? app->Hosts.size() : 0;
    segment(0, Icons().iconServer, "主机 (" + std::to_string(hosts) + ")");
    segment(1, Icons().iconFolder, "文件");
    segment(2, Icons().iconTerminal, "快捷命令");
  });
}

void AppView::renderSidebarFooter(Frame& f, const Theme& t) {
  Style footer;
  footer.height = 30;
  footer.padding = Edges::Symmetric(0, spacing(t));
  footer.align = Align::Center;
  toolkit::Row(f, footer, [&](const Element&) {
    Style button;
    button.gap = 1.5f * spacing(t);
    button.padding = Edges::Symmetric(4, 6);
    button.align = Align::Center;
    button.radius = t.Radius - 2;
    button.hoverBackground = palette.hoverBg;
    button.clickable = true;
    button.key = "sidebar_settings";
    // Reads the hover state of the whole button, so the icon and the text change colour together.
    Element el = toolkit::Row(f, button, [&](const Element& self) {
      const Color colour = self.Hovered ? t.Text : palette.ghostText;
      toolkit::IconView(f, Icons().iconSettings, {13.5f, 13.5f}, colour);
      toolkit::Text(f, "偏好设置", {.size = 11.5f, .color = colour});
    });
    if (el.Clicked) {
      openSettingsModal();
    }
  });
}

}  // namespace corvane::ui
