#include <array>
#include <string>
#include <string_view>

#include "app/version.h"
#include "toolkit/image.h"
#include "toolkit/layout.h"
#include "toolkit/modal.h"
#include "toolkit/text.h"
#include "ui/app_view.h"
#include "ui/buttons.h"
#include "ui/logo.h"
#include "ui/theme.h"

namespace corvane::ui {
namespace {

// One row of the panel: the role stands on the left, the name and licence on the right.
struct Component {
  std::string_view role;
  std::string_view name;
  // Begins with a space, which separates it from the name, as the row sets no gap.
  std::string_view licence;
};

// What the program is built on, each with its licence.
constexpr std::array<Component, 7> kComponents{{
    {"终端引擎", "libvterm", " (MIT)"},
    {"UI 框架", "Dear ImGui", " (MIT)"},
    {"窗口与输入", "SDL2", " (zlib)"},
    {"SSH 协议", "libssh", " (LGPL-2.1)"},
    {"数据存储", "SQLite", " (公有领域)"},
    {"加密", "OpenSSL", " (Apache-2.0)"},
    {"Unicode 文本", "ICU", " (Unicode)"},
}};

constexpr float kAboutWidth = 360;
constexpr float kDialogPadding = 24;

}  // namespace

void AppView::renderAboutBox(toolkit::Frame& f, const toolkit::Theme& t) {
  using toolkit::Align;
  using toolkit::Edges;
  using toolkit::Element;
  using toolkit::Style;
  const float s = spacing(t);
  Style box;
  box.key = "about_dialog";
  // The padding lies inside the box's width, so it is added on both sides: 360 + 2 * 24 = 408
  // leaves the content its full 360.
  box.width = kAboutWidth + 2 * kDialogPadding;
  box.padding = Edges::All(kDialogPadding);
  box.align = Align::Center;
  box.background = t.Surface;
  box.radius = t.Radius + 4;
  box.shadow = {Color::Hex(0x000000, 0x33), {0, 8}, 24, 0};
  toolkit::Modal(f, aboutModalOpen, box, [&](const Element&) {
    Style content;
    content.width = kAboutWidth;
    content.align = Align::Center;
    content.gap = 4 * s;
    toolkit::Column(f, content, [&](const Element&) {
      toolkit::Column(f, {.gap = s, .align = Align::Center}, [&](const Element&) {
        toolkit::ImageView(f, appLogo(), {48, 48});
        toolkit::Text(f, "Corvane", {.size = 18, .bold = true, .color = t.Text});
        toolkit::Text(f, "版本 " + std::string(app::kVersion), {.size = 12, .color = t.TextMuted});
      });
      Style panel;
      panel.width = kAboutWidth;
      panel.background = palette.paneTabBg;
      panel.border = t.Border;
      panel.borderWidth = 1;
      panel.padding = Edges::Symmetric(2.5f * s, 3 * s);
      panel.radius = t.Radius;
      panel.gap = 2 * s;
      // Stretching gives each row the panel's whole inner width, which is the room the spacer
      // needs to push name and licence to the right edge.
      panel.align = Align::Stretch;
      toolkit::Column(f, panel, [&](const Element&) {
        for (size_t i = 0; i < kComponents.size(); ++i) {
          // Lines go between rows only, so seven components get six and none sits against the
          // panel's border.
          if (i > 0) {
            toolkit::Box(f, {.height = 1, .background = t.Border});
          }
          const Component& c = kComponents[i];
          toolkit::Row(f, {.align = Align::Center}, [&](const Element&) {
            toolkit::Text(f, c.role, {.size = 12, .color = t.TextMuted});
            toolkit::Spacer(f);
            toolkit::Text(f, c.name, {.size = 12, .bold = true, .color = t.Text});
            toolkit::Text(f, c.licence, {.size = 11, .color = t.TextMuted});
          });
        }
      });
      toolkit::Text(f, "基于以上开源组件构建，各组件版权归其作者所有",
                    {.size = 11, .color = t.TextMuted});
      if (primaryButton(f, "确定", {.width = 96, .key = "about_ok"}).Clicked) {
        // Only the flag changes here; the rest of this frame's dialog is still built as usual.
        aboutModalOpen = false;
      }
    });
  });
}

}  // namespace corvane::ui
