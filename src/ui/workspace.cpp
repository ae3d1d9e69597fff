/*
 * Draws the workspace column, with the tab strip above the content area. Each pass applies the
 * shortcuts, the shared input and the panel cleanup first, then draws the strip. A tab's close
 * button or close entry only stores its index in closeRequest, and the tab is closed after the
 * strip is finished, outside the loop that draws the tabs. What tabStrip holds (scroll, arrows,
 * pending reveal) lives on between passes, because a pass is laid out from measures an earlier one
 * took. Tabs record their bounds as they are drawn, and the backgrounds and the sliding highlight
 * are painted from those.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "toolkit/anim.h"
#include "toolkit/icons.h"
#include "toolkit/input.h"
#include "toolkit/layout.h"
#include "toolkit/menus.h"
#include "toolkit/painter.h"
#include "toolkit/text.h"
#include "toolkit/tooltip.h"
#include "ui/app_view.h"
#include "ui/icons.h"
#include "ui/marks.h"
#include "ui/tab_bells.h"
#include "ui/tab_shortcuts.h"
#include "ui/theme.h"

namespace corvane::ui {
namespace {

using toolkit::Align;
using toolkit::Edges;
using toolkit::Element;
using toolkit::Frame;
using toolkit::Justify;
using toolkit::Style;
using toolkit::Theme;

constexpr double kHighlightSeconds = 0.18;
// Tabs shrink no narrower than shows their icon, a little of the title and the close button.
constexpr float kTabMinWidth = 104;
constexpr float kTabMaxWidth = 220;
constexpr float kStripGap = 4;
constexpr float kArrowSize = 22;
// The room both scroll arrows take in the strip.
constexpr float kArrowsRoom = 2 * (kArrowSize + kStripGap);

// A square button with a centred icon, in `idle` and in `hovered` while the pointer is on it.
Element iconSquare(Frame& f, const toolkit::Icon& icon, float size, float radius, Color idle,
                   Color hovered, std::string_view key) {
  Style box;
  box.width = size;
  box.height = size;
  box.radius = radius;
  box.align = Align::Center;
  box.justify = Justify::Center;
  box.hoverBackground = palette.hoverBg;
  box.clickable = true;
  box.key = key;
  return toolkit::Row(f, box, [&](const Element& self) {
    toolkit::IconView(f, icon, {13, 13}, self.Hovered ? hovered : idle);
  });
}

// A snapshot of the session's link. Connecting takes precedence over connected in the text, and
// endedCleanly matters only when neither is set, where it picks the colour of the tab's status.
struct LinkState {
  bool connecting = false;
  bool connected = false;
  bool endedCleanly = false;

  const char* Text() const { return connecting ? "连接中..." : connected ? "已连接" : "已断开"; }
};

// The three flags are copied under one lock, so they describe the same moment and the text drawn
// from them cannot mix two states.
LinkState linkState(const session::TerminalSession& s) {
  std::lock_guard lock(s.mu);
  return {s.Connecting, s.Connected, s.EndedCleanly};
}

std::string programTitle(const session::TerminalSession& s) {
  std::lock_guard lock(s.mu);
  return s.ProgramTitle;
}

std::string hostAddress(const model::Host& host) {
  return host.Address + ":" + std::to_string(host.Port);
}

// Counts a host's terminal tabs whether or not they are connected; editor tabs that use its
// session are left out. An empty ID counts as none, otherwise all hosts without an ID would be
// taken for the same one.
int openTabsOf(const std::vector<WorkspaceTab>& tabs, const std::string& hostID) {
  if (hostID.empty()) {
    return 0;
  }
  int count = 0;
  for (const WorkspaceTab& tab : tabs) {
    if (tab.Type == TabTypeTerminal && tab.Session && tab.Session->Host->ID == hostID) {
      ++count;
    }
  }
  return count;
}

// A line of text; true when it is cut short.
bool cutText(Frame& f, std::string_view text, const toolkit::TextStyle& style) {
  const Element el = toolkit::Text(f, text, style);
  // The half pixel absorbs rounding in the layout: a text measuring 80.3 in a box of 80 counts as
  // whole (80.5 is not less than 80.3), while in a box of 79 it counts as cut.
  return el.Bounds.Width() + 0.5f < toolkit::MeasureText(f, text, style).x;
}

// A change of the active tab, of the tabs or of their widths (titles change, the window is
// resized) brings the active tab into view; the user's own scrolling changes none of them.
void followActiveTab(TabStripState& strip, int active, size_t count) {
  // The widths are rounded so that a drift of a fraction is no change: content going from 512.2 to
  // 512.4 stays 512 and leaves the user's scrolling alone.
  const TabStripState::Followed now{active, count, std::round(strip.scroll.content),
                                    std::round(strip.scroll.view)};
  if (strip.followed != now) {
    strip.followed = now;
    strip.revealPending = true;
  }
}

// Shows the arrows while the tabs do not fit, and hides them once the room they take would do.
// A pass right after they came or went is placed by the strip's former children, and a pass
// that found its tabs' measure changed was placed by the old one: only what a steady pass
// measured decides.
void followOverflow(TabStripState& strip) {
  // While the arrows are shown, the test allows for the 2 * (22 + 4) = 52 they occupy. Tabs 440
  // wide in a view of 400 would fit in 452, so the arrows go; without that allowance they would
  // stay although the tabs fit without them.
  const bool before = strip.arrows;
  if (strip.steady && strip.scroll.settled) {
    strip.arrows = strip.scroll.Overflows(before ? kArrowsRoom : 0);
  }
  // A pass that flips the arrows is marked unsteady. The next one then decides nothing and becomes
  // steady again, so the earliest new decision comes two passes after a flip and the arrows cannot
  // blink on alternate frames.
  strip.steady = strip.arrows == before;
}

// Scrolls the tabs by about a view's width, less a tab so that one stays in sight.
void scrollArrow(Frame& f, const Theme& t, toolkit::SideScroll& scroll, int direction) {
  const bool left = direction < 0;
  // Reaching the end only mutes the arrow's colours; the button is still drawn, so the strip's
  // width does not jump under the pointer.
  const bool atEnd = left ? scroll.AtStart() : scroll.AtEnd();
  const Element el = iconSquare(f, left ? Icons().iconChevronLeft : Icons().iconChevronRight,
                                kArrowSize, t.Radius - 2, atEnd ? t.Border : t.TextMuted,
                                atEnd ? t.Border : t.Text, left ? "ws_tabs_left" : "ws_tabs_right");
  if (el.Clicked) {
    // A view of 600 moves by 600 - 104 = 496. A view of 150 would leave only 46, so the step is
    // held at one minimum tab width, 104.
    const float page = std::max(scroll.view - kTabMinWidth, kTabMinWidth);
    scroll.ScrollBy(static_cast<float>(direction) * page);
    // The right arrow is drawn after the tabs, so its scrolling can only show in another frame.
    f.RequestFrame();
  }
}

}  // namespace

void AppView::layoutShortcuts(Frame& f) {
  using toolkit::Key;
  if (toolkit::Shortcut(f, toolkit::ModAlt, Key::Num1)) {
    SetLayoutMode(LayoutSingle);
  } else if (toolkit::Shortcut(f, toolkit::ModAlt, Key::Num2)) {
    SetLayoutMode(LayoutSplit2);
  } else if (toolkit::Shortcut(f, toolkit::ModAlt, Key::Num4)) {
    SetLayoutMode(LayoutGrid4);
  } else if (getPaneCount() > 1 &&
             toolkit::Shortcut(f, toolkit::ModCtrl | toolkit::ModShift, Key::I)) {
    ToggleSyncInput(syncInput);
  }
}

// A closed tab's forwards panel goes with it.
void AppView::forgetClosedForwardPanels() {
  // Panels are keyed by session, not by tab. Since an editor tab can use a terminal's session, the
  // panel stays until the last tab holding that session is gone.
  std::erase_if(sessionForwards, [this](const auto& panel) {
    return std::ranges::none_of(tabs, [&](const WorkspaceTab& tab) {
      return tab.Session && tab.Session->ID == panel.first;
    });
  });
}

void AppView::renderWorkspace(Frame& f, const Theme& t) {
  layoutShortcuts(f);
  // Runs after the shortcuts, so a layout or shared input changed by a key is already reflected in
  // the receivers in this same pass.
  followSyncInput();
  forgetClosedForwardPanels();
  Style column;
  column.grow = 1;
  column.shrink = true;
  column.align = Align::Stretch;
  column.background = t.Surface;
  toolkit::Column(f, column, [&](const Element&) {
    // -1 means that no tab asked to be closed. Index 0 never comes from the tabs, as the overview
    // has neither a close button nor a close entry.
    int closeRequest = -1;
    renderTabStrip(f, t, closeRequest);
    // Closing before the content area is drawn means that the panes are rendered from the list
    // without the closed tab.
    if (closeRequest >= 0) {
      closeTab(closeRequest);
    }
    handOverFocus();
    renderContentArea(f, t);
  });
}

void AppView::renderTabStrip(Frame& f, const Theme& t, int& closeRequest) {
  std::vector<std::string> titles;
  titles.reserve(tabs.size());
  for (const WorkspaceTab& tab : tabs) {
    titles.push_back(tab.Title);
  }
  if (titles != prevTabTitles) {
    prevTabTitles = std::move(titles);
    f.RequestFrame();  // the highlight follows the new widths
  }
  // Has to come before the tabs are drawn, because renderTabItem reads revealPending to decide
  // whether to scroll. The widths it compares are those left by the previous pass.
  followActiveTab(tabStrip, activeTabIndex, tabs.size());
  Style strip;
  strip.key = "workspace_tab_bar";
  strip.height = 36;
  strip.background = palette.tabBarBg;
  strip.padding = Edges::Symmetric(0, 8);
  strip.align = Align::Center;
  strip.gap = kStripGap;
  toolkit::Row(f, strip, [&](const Element&) {
    if (sidebarCollapsed) {
      renderExpandButton(f, t);
    }
    // Decided once, before the left arrow, so that both arrows are present or absent together in a
    // pass.
    followOverflow(tabStrip);
    if (tabStrip.arrows) {
      scrollArrow(f, t, tabStrip.scroll, -1);
    }
    Style tabsRow;
    tabsRow.key = "ws_tabs";
    tabsRow.height = 36;
    tabsRow.shrink = true;
    tabsRow.align = Align::Center;
    tabsRow.gap = kStripGap;
    tabsRow.padding = Edges::Symmetric(0, 2);  // room for the highlight's shadow
    toolkit::ScrollRow(f, tabsRow, tabStrip.scroll, [&](const Element&) {
      // Filled by the first callback as each inactive tab gets its bounds and read by the second,
      // which paints beneath the tabs. A tab cannot fill its own background here, or it would
      // cover the highlight sliding past it.
      std::vector<tabBackground> backgrounds;
      toolkit::PaintUnder(
          f,
          [&] {
            for (int i = 0; i < static_cast<int>(tabs.size()); ++i) {
              renderTabItem(f, t, i, closeRequest, backgrounds);
            }
          },
          [&] { paintTabHighlight(f, t, backgrounds); });
    });
    // Brought into view by a pass whose measures hold, the active tab stays there.
    if (tabStrip.activeInView && tabStrip.steady && tabStrip.scroll.settled) {
      tabStrip.revealPending = false;
    }
    if (tabStrip.arrows) {
      scrollArrow(f, t, tabStrip.scroll, 1);
    }
    renderNewTabButton(f, t);
    toolkit::Spacer(f);
    renderLayoutSwitcher(f, t);
  });
}

void AppView::renderExpandButton(Frame& f, const Theme& t) {
  Element el = iconSquare(f, Icons().iconSidebarExpand, 26, t.Radius - 2, t.TextMuted, t.Text,
                          "sidebar_expand");
  toolkit::Tooltip(f, el, "展开侧边栏 (Ctrl+Shift+B)");
  if (el.Clicked) {
    ToggleSidebar();  // shown only while collapsed: this expands it
  }
  Style rule;
  rule.width = 1;
  rule.height = 14;
  rule.background = t.Border;
  Style margin;
  margin.padding = Edges::Symmetric(0, 2);
  toolkit::Row(f, margin, [&](const Element&) { toolkit::Box(f, rule); });
}

void AppView::renderTabItem(Frame& f, const Theme& t, int i, int& closeRequest,
                            std::vector<tabBackground>& backgrounds) {
  const WorkspaceTab& tab = tabs[static_cast<size_t>(i)];
  const bool active = i == activeTabIndex;
  const std::string key = "ws_tab_" + std::to_string(i) + "_" + std::to_string(tab.Type);
  Style item;
  item.key = key;
  item.height = 28;
  item.align = Align::Center;
  item.gap = 1.5f * spacing(t);
  item.radius = t.Radius - 2;
  item.padding = Edges::Symmetric(0, 10);
  item.shrink = i > 0;  // the overview's tab is short already
  item.minWidth = i > 0 ? kTabMinWidth : 0;
  item.maxWidth = kTabMaxWidth;
  item.clickable = true;
  // Until some active tab has been measured there is no rectangle for the highlight, so the active
  // tab fills itself. Once tabPillReady is set, paintTabHighlight takes over.
  if (active && !tabPillReady) {
    item.background = t.Surface;
  }
  bool titleCut = false;
  Element el = toolkit::Row(
      f, item, [&](const Element&) { titleCut = renderTabItems(f, t, i, closeRequest); });
  // Asked again on each pass while the reveal is pending, since tab bounds can still shift when
  // the arrows appear or widths change. Only renderTabStrip ends the wait, after a steady pass
  // that found the tab in view.
  if (active && tabStrip.revealPending) {
    tabStrip.activeInView = !tabStrip.scroll.Reveal(el.Bounds);
  }
  // Bounds without a width are skipped, so the highlight keeps its last usable rectangle instead
  // of collapsing to nothing.
  if (active && el.Bounds.Width() > 0) {
    lastTabRect = el.Bounds;
    tabPillReady = true;
  } else if (!active && el.Bounds.Width() > 0) {
    // Hovering wins over being shown in another pane, and that wins over idle.
    Color colour = el.Hovered                                  ? palette.hoveredTabBg
                   : !getTabPanePositionLabel(i).first.empty() ? palette.paneTabBg
                                                               : palette.idleTabBg;
    backgrounds.push_back({el.Bounds, colour});
  }
  std::string tip = tabTooltip(i);
  // A shortened title goes first, on its own line. For an editor tab, whose own tooltip is empty,
  // the title is the whole tooltip.
  if (titleCut) {
    tip = tip.empty() ? tab.Title : tab.Title + "\n" + tip;
  }
  if (!tip.empty()) {
    toolkit::Tooltip(f, el, tip);
  }
  if (i > 0 || tabs.size() > 1) {  // the overview tab alone has nothing to offer
    toolkit::ContextMenu(f, el, [&](const Element&) { renderTabContextMenu(f, i, closeRequest); });
  }
  // The close button lies inside the tab, so a click on it may also count as a click on the tab.
  // Comparing with closeRequest keeps a tab that is about to close from being activated first.
  if (el.Clicked && closeRequest != i) {
    switchActivePaneToTab(i);
    // Moves the highlight's goal to the clicked tab now; this tab was drawn as inactive, so
    // without this the goal would wait for the next frame, which is requested for its new colours.
    lastTabRect = el.Bounds;
    tabPillReady = true;
    f.RequestFrame();
  }
}

// Draws what is inside a tab and tells whether its title was cut, which renderTabItem uses for the
// tooltip. The overview's title is not measured, so it is reported as whole.
bool AppView::renderTabItems(Frame& f, const Theme& t, int i, int& closeRequest) {
  const WorkspaceTab& tab = tabs[static_cast<size_t>(i)];
  const bool active = i == activeTabIndex;
  const auto [label, pane] = getTabPanePositionLabel(i);
  // A tab visible in any pane counts as shown, not just the active one. The same flag goes to
  // NoteTabBells along with the tab.
  const bool shown = active || pane >= 0;
  const Color text = shown ? t.Text : t.TextMuted;
  const toolkit::TextStyle title{.size = 12, .bold = true, .color = text, .shrink = true};
  bool titleCut = false;
  if (tab.Type == TabTypeOverview) {
    toolkit::IconView(f, Icons().iconHome, {12, 12}, active ? t.Text : t.TextMuted);
    toolkit::Text(f, "概览", title);
  } else if (tab.Session) {
    const Color tag = sessionTagColor(tab.Session->ColorIndex).accent;
    Dot(f, 7, tag);
    if (tab.Type == TabTypeTerminal) {
      toolkit::IconView(f, Icons().iconTerminal, {12, 12}, shown ? tag : text);
    } else {
      toolkit::IconView(f, Icons().iconFile, {12, 12}, shown ? t.Text : t.TextMuted);
    }
    titleCut = cutText(f, tab.Title, title);
    if (NoteTabBells(f, tabs[static_cast<size_t>(i)], shown, terminalSettings)) {
      BellMark(f, t, "ws_tab_bell_" + std::to_string(i));
    }
    // An editor tab shares its session with a terminal, so the log is looked up for terminal tabs
    // only; otherwise both would carry the mark.
    if (auto log = tab.Type == TabTypeTerminal ? tab.Session->CurrentLog() : nullptr) {
      SessionLogMark(f, t, "ws_tab_log_" + std::to_string(i), log->Path());
    }
    // A connected terminal gets no status text. Otherwise the colour follows the same precedence
    // as Text(): warning while connecting, muted after a clean end, danger after any other.
    if (const LinkState link = linkState(*tab.Session);
        tab.Type == TabTypeTerminal && !link.connected) {
      toolkit::Text(f, link.Text(),
                    {.size = 9.5f,
                     .color = link.connecting     ? t.Warning
                              : link.endedCleanly ? t.TextMuted
                                                  : t.Danger,
                     .shrink = true});
    }
  } else {
    // Reached by a tab without a session, which therefore has no colour dot, bell, log mark or
    // status.
    const toolkit::Icon& icon =
        tab.Type == TabTypeTerminal ? Icons().iconTerminal : Icons().iconFile;
    toolkit::IconView(f, icon, {12, 12}, text);
    titleCut = cutText(f, tab.Title, title);
  }
  if (!label.empty()) {
    Style badge;
    badge.padding = Edges::Symmetric(1, 5);
    badge.radius = 3;
    badge.background = active ? palette.accentSoftBg : palette.neutralBadgeBg;
    toolkit::Row(f, badge, [&](const Element&) {
      toolkit::Text(
          f, label,
          {.size = 9.5f, .bold = true, .color = active ? t.Accent : palette.neutralBadgeText});
    });
  }
  if (i > 0) {
    const std::string key = "ws_tab_close_" + std::to_string(i);
    // Only the index is recorded. Closing the tab here would change the list while the strip is
    // still looping over it.
    if (iconSquare(f, Icons().iconClose, 16, 3, t.TextMuted, t.Text, key).Clicked) {
      closeRequest = i;
    }
  }
  return titleCut;
}

void AppView::paintTabHighlight(Frame& f, const Theme& t,
                                const std::vector<tabBackground>& backgrounds) {
  const bool ready = tabPillReady && lastTabRect.Width() > 0;
  if (backgrounds.empty() && !ready) {
    return;
  }
  // The highlight slides along the tabs, not the window: scrolling moves it with them at once.
  const float toContent = tabStrip.scroll.offset - tabStrip.scroll.viewLeft;
  // The animated value is the position within the content. With the view's left edge at 50, the
  // offset at 120 and the tab at 300, it is 300 + 120 - 50 = 370. Scrolling on to 160 puts the tab
  // at 260, and 260 + 160 - 50 is again 370, so no slide starts and the highlight is drawn at 260
  // at once.
  const float x =
      toolkit::Animate(f, "ws_tab_pill_x", lastTabRect.min.x + toContent, kHighlightSeconds) -
      toContent;
  const float w = toolkit::Animate(f, "ws_tab_pill_w", lastTabRect.Width(), kHighlightSeconds);
  toolkit::Painter paint(f);
  // The inactive backgrounds go first, so the highlight covers the ones it crosses on its way.
  for (const tabBackground& b : backgrounds) {
    paint.FillRect(b.rect, b.color, t.Radius - 2);
  }
  if (!ready) {
    return;
  }
  const toolkit::Rect pill =
      toolkit::Rect::FromSize({x, lastTabRect.min.y}, {w, lastTabRect.Height()});
  paint.DropShadow(pill, t.Radius - 2, {Color::Hex(0x000000, 0x1F), {0, 1}, 2, 0});
  paint.FillRect(pill, t.Surface, t.Radius - 2);
  paint.StrokeRect(pill, palette.tabPillBorder, t.Radius - 2, 1);
}

// An empty result means no tooltip unless the title was cut. The lines for the program's title and
// the pane appear only when there is something to put in them.
std::string AppView::tabTooltip(int i) const {
  const WorkspaceTab& tab = tabs[static_cast<size_t>(i)];
  std::string tip;
  if (tab.Type == TabTypeOverview) {
    return "主机概览与控制台";
  }
  if (tab.Type != TabTypeTerminal || !tab.Session) {
    return tip;  // editor tabs describe their file once editors exist
  }
  const model::Host& host = *tab.Session->Host;
  tip = "终端连接: " + host.Name + "\n地址: " + hostAddress(host) +
        "\n状态: " + linkState(*tab.Session).Text();
  if (std::string title = programTitle(*tab.Session); !title.empty()) {
    tip += "\n标题: " + title;
  }
  if (std::string label = getTabPanePositionLabel(i).first; !label.empty()) {
    tip += "\n平铺窗格: " + label;
  }
  return tip;
}

void AppView::renderNewTabButton(Frame& f, const Theme& t) {
  // Only its background answers the pointer.
  Element el =
      iconSquare(f, Icons().iconPlus, 26, t.Radius - 2, t.TextMuted, t.TextMuted, "ws_new_tab");
  toolkit::Tooltip(f, el, "新建终端或主机连接");
  toolkit::ClickMenu(f, el, [&](const Element&) {
    if (toolkit::MenuItem(f, "快速连接")) {
      openQuickConnectModal();
    }
    if (toolkit::MenuItem(f, "添加 SSH 主机...")) {
      openCreateModal();
    }
    if (toolkit::MenuItem(f, "本地终端", {.shortcut = kNewTerminalChord})) {
      openNewLocalTerminal();
    }
    // Leaves only the menu's callback, before the separator, so an empty host list does not end
    // the menu with a stray line.
    if (app == nullptr || app->Hosts.empty()) {
      return;
    }
    toolkit::MenuSeparator(f);
    for (const auto& host : app->Hosts) {
      // The count changes only the wording. Either entry opens another session: a host with two
      // open tabs gets a third rather than a switch to an existing one.
      const int open = openTabsOf(tabs, host->ID);
      std::string label =
          open == 0 ? "连接 " + host->Name
                    : "新建 " + host->Name + " 终端 (" + std::to_string(open) + " 已打开)";
      if (toolkit::MenuItem(f, label)) {
        openNewHostSession(host);
      }
    }
  });
}

void AppView::renderTabContextMenu(Frame& f, int i, int& closeRequest) {
  const WorkspaceTab tab = tabs[static_cast<size_t>(i)];  // items below may change the list
  if (tab.Type == TabTypeTerminal && tab.Session) {
    const LinkState link = linkState(*tab.Session);
    // An attempt still under way counts as live, so it can be broken off from the menu, and
    // reconnecting is offered only when nothing is running.
    const bool live = link.connected || link.connecting;
    if (live && toolkit::MenuItem(f, "断开连接")) {
      tab.Session->Disconnect();
    } else if (!live && toolkit::MenuItem(f, "重新连接")) {
      tab.Session->Start();
    }
    // Stopping depends on the log alone, not on the link, so a log that is still open after the
    // connection ended can be stopped. Starting one needs a live link.
    if (tab.Session->CurrentLog() != nullptr) {
      if (toolkit::MenuItem(f, "停止记录日志")) {
        tab.Session->StopLog();
      }
    } else if (toolkit::MenuItem(f, "记录会话日志…", {.enabled = live})) {
      openSessionLogDialogFor(tab.Session);
    }
    toolkit::MenuSeparator(f);
  }
  if (i > 0) {
    if (toolkit::MenuItem(f, "复制标签页")) {
      duplicateTab(i);
    }
    if (tab.Type == TabTypeTerminal && tab.Session) {
      const model::Host& host = *tab.Session->Host;
      if (model::IsLocal(host)) {
        if (toolkit::MenuItem(f, "复制主机地址")) {
          toolkit::SetClipboard(f, "localhost");
        }
      } else {
        if (toolkit::MenuItem(f, "复制主机连接地址")) {
          std::string target =
              host.Username.empty() ? hostAddress(host) : host.Username + "@" + hostAddress(host);
          toolkit::SetClipboard(f, target);
        }
        if (toolkit::MenuItem(f, "复制主机 IP/域名")) {
          toolkit::SetClipboard(f, host.Address);
        }
        if (host.IsEphemeral && toolkit::MenuItem(f, "保存为主机配置...")) {
          openSaveHostModal(host);
        }
      }
    }
    toolkit::MenuSeparator(f);
    if (toolkit::MenuItem(f, "重命名标签页...")) {
      openRenameModal(i);
    }
    toolkit::MenuSeparator(f);
    // The first tab after the overview has index 1 and cannot go further left, since that would
    // take the overview's place at 0.
    if (toolkit::MenuItem(f, "左移标签页", {.enabled = i > 1, .shortcut = kMoveTabLeftChord})) {
      moveTab(i, -1);
    }
    if (toolkit::MenuItem(
            f, "右移标签页",
            {.enabled = i + 1 < static_cast<int>(tabs.size()), .shortcut = kMoveTabRightChord})) {
      moveTab(i, 1);
    }
    toolkit::MenuSeparator(f);
    if (toolkit::MenuItem(f, "关闭标签页", {.shortcut = kCloseTabChord})) {
      // Takes the same path as the close button: the index also stops renderTabItem from
      // activating the tab, and the closing waits until the strip is drawn.
      closeRequest = i;
    }
  }
  if (tabs.size() > 1 && toolkit::MenuItem(f, "关闭其他标签页")) {
    closeOtherTabs(i);
    // The list has just changed, so i and the size tested below no longer belong together.
    return;
  }
  // With five tabs this is offered for indices 0 to 3; the last has nothing to its right.
  if (i < static_cast<int>(tabs.size()) - 1 && toolkit::MenuItem(f, "关闭右侧标签页")) {
    closeTabsToRight(i);
  }
}

void AppView::renderLayoutSwitcher(Frame& f, const Theme& t) {
  // The switch exists only with several panes. Using it takes the focus, so the focus is asked
  // back for the active tab.
  if (getPaneCount() > 1 && SyncInputSwitch(f, t, syncInput)) {
    requestActiveTabFocus();
  }
  Style row;
  row.height = 28;
  row.align = Align::Center;
  row.gap = 1;
  row.padding = Edges::All(2);
  row.background = t.SurfacePressed;
  row.radius = 5;
  toolkit::Row(f, row, [&](const Element&) {
    renderLayoutBtn(f, t, LayoutSingle, Icons().iconLayoutSingle, "单视窗 (Alt+1)");
    renderLayoutBtn(f, t, LayoutSplit2, Icons().iconLayoutColumns, "左右分屏 (Alt+2)");
    renderLayoutBtn(f, t, LayoutGrid4, Icons().iconLayoutGrid, "四宫格分屏 (Alt+4)");
  });
}

void AppView::renderLayoutBtn(Frame& f, const Theme& t, WorkspaceLayoutMode mode,
                              const toolkit::Icon& icon, std::string_view tooltip) {
  const bool current = layoutMode == mode;
  const std::string key = "layout_" + std::to_string(mode);
  Style button;
  button.key = key;
  button.width = 24;
  button.height = 24;
  button.radius = 4;
  button.align = Align::Center;
  button.justify = Justify::Center;
  button.background = current ? t.Surface : Color{};
  // The current layout's button has the same colour with and without the pointer, so only the
  // other buttons react to hovering.
  button.hoverBackground = current ? t.Surface : t.SurfaceHover;
  button.clickable = true;
  Element el = toolkit::Row(f, button, [&](const Element& self) {
    toolkit::IconView(f, icon, {13, 13}, current || self.Hovered ? t.Text : t.TextMuted);
  });
  toolkit::Tooltip(f, el, tooltip);
  if (el.Clicked) {
    SetLayoutMode(mode);
  }
}

}  // namespace corvane::ui
