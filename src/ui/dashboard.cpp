/*
 * Draws what the user sees where no terminal is shown: the launch page with its action cards and
 * host list, and the placeholder that fills an empty split pane. Elements are built and their
 * clicks read in the same pass, so nothing is remembered here between frames. The launch page asks
 * recentDashboardHosts which hosts to show and draws a row for each. Clicks end in AppView's open
 * calls, which are made while the frame is still being built.
 */
#include "ui/dashboard.h"

#include <algorithm>
#include <set>

#include "toolkit/icons.h"
#include "toolkit/layout.h"
#include "toolkit/menus.h"
#include "toolkit/text.h"
#include "ui/app_view.h"
#include "ui/buttons.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace corvane::ui {
namespace {

using toolkit::Align;
using toolkit::Edges;
using toolkit::Element;
using toolkit::Frame;
using toolkit::Style;
using toolkit::Theme;

// A floor for the list, not a cap: six recent hosts that are still saved give six rows, while one
// recent host among ten saved ones is filled up to four.
constexpr size_t kDashboardHostsAtLeast = 4;

std::string hostDetail(const model::Host& host) {
  if (model::IsLocal(host)) {
    return "本地终端";
  }
  return host.Username + "@" + host.Address + ":" + std::to_string(host.Port);
}

// A control whose feature is not there yet is shown at half strength and does nothing.
Color disabledColor(Color c) {
  return c.WithAlpha(c.a / 2);
}

}  // namespace

// Two passes share `taken`, which holds host pointers, so a host listed as recent is not added
// again by the fill. With recent ids {b, x, b} and saved hosts a to e, the first pass gives b and
// the second a, c and d, so the result is b, a, c, d. The entries of `hosts` must not be null, as
// the id lookup dereferences them.
std::vector<std::shared_ptr<model::Host>> recentDashboardHosts(
    const std::vector<std::string>& recentHostIDs,
    const std::vector<std::shared_ptr<model::Host>>& hosts) {
  std::vector<std::shared_ptr<model::Host>> listed;
  std::set<const model::Host*> taken;
  for (const std::string& id : recentHostIDs) {
    auto host = std::ranges::find_if(hosts, [&](const auto& h) { return h->ID == id; });
    // The end check has to come first, since the insert dereferences the iterator; `second` is
    // false for a host already taken, which drops repeated ids.
    if (host != hosts.end() && taken.insert(host->get()).second) {
      listed.push_back(*host);
    }
  }
  for (const auto& host : hosts) {
    if (listed.size() >= kDashboardHostsAtLeast) {
      break;
    }
    if (taken.insert(host.get()).second) {
      listed.push_back(host);
    }
  }
  return listed;
}

void AppView::renderInspectorDashboard(Frame& f, const Theme& t) {
  const float s = spacing(t);
  Style area;
  area.key = "dashboard";
  area.grow = 1;
  area.shrink = true;
  area.align = Align::Stretch;
  area.padding = Edges::Symmetric(6 * s, 8 * s);
  toolkit::ScrollArea(f, area, [&](const Element&) {
    Style column;
    column.gap = 5 * s;
    column.align = Align::Stretch;
    toolkit::Column(f, column, [&](const Element&) {
      Style header;
      header.gap = 2 * s;
      toolkit::Column(f, header, [&](const Element&) {
        toolkit::Row(f, {.gap = 1.5f * s, .align = Align::Center}, [&](const Element&) {
          toolkit::IconView(f, Icons().iconGrid, {20, 20}, t.Text);
          toolkit::Text(f, "Corvane 启动台", {.size = 17, .bold = true, .color = t.Text});
        });
        toolkit::Text(f, "轻量、高效的现代终端与远程运维工作区，从下方快捷开始或直接连接",
                      {.size = 12, .color = t.TextMuted, .wrap = true});
      });

      toolkit::Row(f, {.gap = 3 * s, .align = Align::Stretch}, [&](const Element&) {
        renderQuickActionCard(f, t, Icons().iconServer, "快速连接", "免保存配置，输入 IP 临时直连",
                              [this] { openQuickConnectModal(); });
        renderQuickActionCard(f, t, Icons().iconPlus, "添加 SSH 主机",
                              "保存主机别名、端口与安全密钥", [this] { openCreateModal(); });
        renderQuickActionCard(f, t, Icons().iconTerminal, "本地终端",
                              "启动系统原生命令行 Shell 环境", [this] { openLocalTerminal(); });
      });

      toolkit::Box(f, {.height = 1, .background = t.Border});

      toolkit::Column(f, {.gap = 2.5f * s, .align = Align::Stretch}, [&](const Element&) {
        toolkit::Row(f, {.gap = 1.5f * s, .align = Align::Center}, [&](const Element&) {
          toolkit::IconView(f, Icons().iconActivity, {15, 15}, t.Text);
          toolkit::Text(f, "最近连接", {.size = 14, .bold = true, .color = t.Text});
        });
        static const std::vector<std::shared_ptr<model::Host>> kNoHosts;
        // The result is a list of its own holding shared pointers, so a click in a row that
        // changes app->Hosts does not disturb the loop below. With no app the empty list stands
        // in, and the placeholder is shown.
        const auto recent = recentDashboardHosts(recentHostIDs, app ? app->Hosts : kNoHosts);
        if (!recent.empty()) {
          toolkit::Column(f, {.gap = s, .align = Align::Stretch}, [&](const Element&) {
            for (const auto& host : recent) {
              renderRecentHostRow(f, t, host);
            }
          });
          // Leaves only this column's lambda; the enclosing layout is completed as usual.
          return;
        }
        Style empty;
        empty.key = "dashboard_no_recent";
        empty.padding = Edges::All(6 * s);
        empty.align = Align::Center;
        empty.gap = 1.5f * s;
        empty.background = t.Surface;
        empty.border = t.Border;
        empty.borderWidth = 1;
        empty.radius = t.Radius;
        toolkit::Column(f, empty, [&](const Element&) {
          toolkit::IconView(f, Icons().iconServer, {28, 28}, t.TextMuted);
          toolkit::Text(f, "暂无连接记录", {.size = 13, .bold = true, .color = t.TextMuted});
          toolkit::Text(f, "点击上方「添加 SSH 主机」或「本地终端」开启您的第一个会话",
                        {.size = 11, .color = t.TextMuted, .wrap = true, .centerLines = true});
        });
      });
    });
  });
}

// An empty `action` is what disables a card: it loses its hover colour, hand cursor and click, and
// its texts are dimmed. The key comes from the title, so cards in one row need different titles to
// keep separate identities.
void AppView::renderQuickActionCard(Frame& f, const Theme& t, const toolkit::Icon& icon,
                                    std::string_view title, std::string_view description,
                                    const std::function<void()>& action) {
  const float s = spacing(t);
  const bool enabled = static_cast<bool>(action);
  const std::string key = "quick_action_" + std::string(title);
  Style card;
  card.key = key;
  card.width = 0;  // the three share the row equally, whatever their texts
  card.grow = 1;
  card.shrink = true;
  card.background = t.Surface;
  card.hoverBackground = enabled ? t.SurfaceHover : t.Surface;
  card.border = t.Border;
  card.borderWidth = 1;
  card.radius = t.Radius;
  card.padding = Edges::Symmetric(3.5f * s, 4 * s);
  card.gap = 1.5f * s;
  card.clickable = enabled;
  card.cursor = enabled ? toolkit::Cursor::Hand : toolkit::Cursor::Arrow;
  const Color text = enabled ? t.Text : disabledColor(t.Text);
  const Color muted = enabled ? t.TextMuted : disabledColor(t.TextMuted);
  Element el = toolkit::Column(f, card, [&](const Element&) {
    toolkit::Row(f, {.gap = 1.5f * s, .align = Align::Center}, [&](const Element&) {
      toolkit::IconView(f, icon, {16, 16}, text);
      toolkit::Text(f, title, {.size = 13, .bold = true, .color = text, .shrink = true});
    });
    toolkit::Text(f, description, {.size = 11, .color = muted, .wrap = true});
  });
  if (enabled && el.Clicked) {
    action();
  }
}

// Double-clicking the row calls openHostSession, while its connect button calls
// openNewHostSession. Keys use the host's ID, not its position, so a row keeps its identity when
// the recent order changes.
void AppView::renderRecentHostRow(Frame& f, const Theme& t,
                                  const std::shared_ptr<model::Host>& host) {
  const float s = spacing(t);
  const std::string key = "recent_" + host->ID;
  const std::string connectKey = "recent_connect_" + host->ID;
  Style row;
  row.key = key;
  row.height = 34;
  row.hoverBackground = t.SurfaceHover;
  row.radius = t.Radius;
  row.padding = Edges::Symmetric(0, 2.5f * s);
  row.align = Align::Center;
  row.gap = 2.5f * s;
  row.clickable = true;
  Element el = toolkit::Row(f, row, [&](const Element& self) {
    toolkit::Text(f, host->Name, {.size = 12, .bold = true, .color = t.Text, .shrink = true});
    toolkit::Text(f, hostDetail(*host), {.size = 11, .color = palette.ghostText, .shrink = true});
    toolkit::Spacer(f);
    // The buttons exist only while the pointer is over the row, which is why the body reads
    // `self`: the hover state has to be known before the content is built.
    if (!self.Hovered) {
      return;
    }
    toolkit::Row(f, {.gap = s, .align = Align::Center}, [&](const Element&) {
      if (compactButton(f, "连接", {.key = connectKey}).Clicked) {
        openNewHostSession(host);
      }
      if (compactGhostButton(f, "编辑").Clicked) {
        openEditModal(*host);
      }
    });
  });
  if (el.DoubleClicked) {
    openHostSession(host);
  }
}

// `pane` counts from zero and goes into the keys so that several empty panes do not share
// identities: pane 0 has the key "empty_pane_0" and the number 1 in its heading.
void AppView::renderEmptyPane(Frame& f, const Theme& t, int pane) {
  const float s = spacing(t);
  const std::string key = "empty_pane_" + std::to_string(pane);
  const std::string localKey = "empty_pane_local_" + std::to_string(pane);
  const std::string hostsKey = "empty_pane_hosts_" + std::to_string(pane);
  Style box;
  box.key = key;
  box.grow = 1;
  box.shrink = true;
  box.height = 0;
  box.align = Align::Center;
  box.justify = toolkit::Justify::Center;
  box.gap = 3 * s;
  box.padding = Edges::All(4 * s);
  box.background = palette.terminalBg;
  box.clickable = true;
  Element el = toolkit::Column(f, box, [&](const Element&) {
    toolkit::IconView(f, Icons().iconTerminal, {32, 32}, palette.terminalSubtleText);
    toolkit::Text(f, "分屏窗格 " + std::to_string(pane + 1),
                  {.size = 13, .bold = true, .color = palette.terminalMutedText});
    toolkit::Row(f, {.gap = 2 * s, .align = Align::Center}, [&](const Element&) {
      if (terminalSecondaryButton(f, "+ 本地终端", {.key = localKey}).Clicked) {
        // The pane is made active before the open call, here and in the branches below, so that
        // the session is opened for this pane and not for the one active until now.
        setActivePane(pane);
        openNewLocalTerminal();
      }
      // The null test guards the access to Hosts; past this block `app` is set and has at least
      // one host, so the menu is not empty.
      if (app == nullptr || app->Hosts.empty()) {
        if (terminalPrimaryButton(f, "+ 添加 SSH 主机").Clicked) {
          setActivePane(pane);
          openCreateModal();
        }
        return;
      }
      Element hosts = terminalPrimaryButton(f, "连接主机...", {.key = hostsKey});
      toolkit::ClickMenu(f, hosts, [&](const Element&) {
        const auto list = app->Hosts;  // opening a host may reload the list
        for (const auto& host : list) {
          if (toolkit::MenuItem(f, host->Name)) {
            setActivePane(pane);
            openNewHostSession(host);
          }
        }
      });
    });
  });
  if (el.Clicked) {
    setActivePane(pane);
  }
}

}  // namespace corvane::ui
