/*
 * Draws the sidebar's host list anew for each frame and turns clicks, drags and menu choices into
 * session starts, reorders and deletes. The search field edits the query, syncHostDragView then
 * voids drags begun under another view, and the filter yields the hosts that renderHostRow draws.
 * Both ways of moving a host, a drop and a menu step, build a complete order of the movable IDs
 * and pass it to the App, and a failure ends up in hostListError, which is drawn above the rows.
 * Drag state is shared through hostDragGeneration and hostDragActive, so the view must be synced
 * before any row is drawn.
 */
#include "ui/host_list.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/util/text.h"
#include "session/file_questions.h"
#include "toolkit/drag_drop.h"
#include "toolkit/icons.h"
#include "toolkit/layout.h"
#include "toolkit/menus.h"
#include "toolkit/painter.h"
#include "toolkit/text.h"
#include "toolkit/tooltip.h"
#include "toolkit/widgets.h"
#include "ui/app_view.h"
#include "ui/buttons.h"
#include "ui/icons.h"
#include "ui/marks.h"
#include "ui/theme.h"

namespace corvane::ui {
namespace {

using toolkit::Align;
using toolkit::Edges;
using toolkit::Element;
using toolkit::Frame;
using toolkit::Rect;
using toolkit::Style;
using toolkit::Theme;

// Must stay twice kDropZoneHeight: the two zones of 19 stacked in renderHostRow then cover the
// row's 38 exactly, with no gap or overlap.
constexpr float kRowHeight = 38;
constexpr float kRowGap = 1;
constexpr float kDropZoneHeight = 19;
// Just fits the connect button, the gap and one icon: 48 + 2 + 12 = 62.
constexpr float kActionsWidth = 62;
constexpr float kConnectWidth = 48;
constexpr float kDraggedOpacity = 0.65f;

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// A dragged row is drawn see-through, every colour in it alike.
Color rowColor(Color c, bool dragged) {
  if (!dragged) {
    return c;
  }
  // Scales the alpha a colour already has instead of setting a fixed one, so fainter colours stay
  // fainter: 255 becomes 165.75, rounded to 166.
  return c.WithAlpha(static_cast<std::uint8_t>(std::lround(c.a * kDraggedOpacity)));
}

std::string hostTarget(const model::Host& host) {
  return host.Username + "@" + host.Address + ":" + std::to_string(host.Port);
}

// The IDs in list order without the local terminal, which therefore can never be part of a saved
// order. A null app gives an empty list, and the reorder methods rely on that to return before
// they use the pointer.
std::vector<std::string> movableHostIDs(const app::App* app) {
  std::vector<std::string> ids;
  if (app == nullptr) {
    return ids;
  }
  for (const auto& host : app->Hosts) {
    if (!model::IsLocal(*host)) {
      ids.push_back(host->ID);
    }
  }
  return ids;
}

// The first and the last host that may be moved, without building the list of them.
const model::Host* firstMovable(const app::App* app) {
  if (app != nullptr) {
    for (const auto& host : app->Hosts) {
      if (!model::IsLocal(*host)) {
        return host.get();
      }
    }
  }
  return nullptr;
}

// Walks from the back and stops at the first host that isn't local, so a local terminal at the end
// of the list doesn't count as the last row.
const model::Host* lastMovable(const app::App* app) {
  if (app != nullptr) {
    for (auto host = app->Hosts.rbegin(); host != app->Hosts.rend(); ++host) {
      if (!model::IsLocal(**host)) {
        return host->get();
      }
    }
  }
  return nullptr;
}

// An empty ID matches no tab, and a tab's session is tested before its host is read, since a
// terminal tab may have none.
bool hasTerminalTab(const std::vector<WorkspaceTab>& tabs, const std::string& hostID) {
  return !hostID.empty() && std::ranges::any_of(tabs, [&](const WorkspaceTab& tab) {
    return tab.Type == TabTypeTerminal && tab.Session && tab.Session->Host->ID == hostID;
  });
}

void dragPreview(Frame& f, const Theme& t, const model::Host& host) {
  Style box;
  box.padding = Edges::Symmetric(4, 8);
  box.radius = t.Radius;
  box.background = t.Surface;
  box.border = t.Border;
  box.borderWidth = 1;
  box.shadow = {Color::Hex(0x000000, 0x1F), {0, 2}, 6, 0};
  toolkit::Row(f, box, [&](const Element&) {
    toolkit::Text(f, host.Name, {.size = 12, .bold = true, .color = t.Text});
  });
}

std::string searchTarget(const model::Host& host) {
  return model::IsLocal(host) ? host.Address : host.Address + ":" + std::to_string(host.Port);
}

// The host and its secrets go for good: only an answer of "删除" lets them go, and a question
// that could not be shown deletes nothing.
void deleteHostIfConfirmed(AppView& view, const model::Host& host) {
  if (view.app == nullptr || view.app->Store == nullptr) {
    return;
  }
  // The answer arrives through a callback, so the ID is copied into it rather than a reference to
  // the host, whose record may be gone by then. The view is held by reference and must outlive the
  // question.
  view.ask(session::DeleteQuestion("删除主机", host.Name, "此操作无法撤销。"),
           [&view, id = host.ID](std::optional<int> chosen) {
             // An empty optional also compares unequal to 0, so a question closed without a choice
             // takes this exit too.
             if (chosen != 0) {
               return;
             }
             // A success clears an older message, and the data is reloaded whichever way the
             // delete went.
             const util::Status deleted = view.app->Store->DeleteHost(id);
             view.hostList.hostListError =
                 deleted ? "" : "主机删除失败：" + deleted.error().Message();
             (void)view.app->ReloadData();
           });
}

}  // namespace

std::vector<std::shared_ptr<model::Host>> HostFilter::Listed(
    const std::vector<std::shared_ptr<model::Host>>& hosts, std::string_view query) {
  const std::string filter = util::ToLower(util::TrimSpace(query));
  // A query of nothing but spaces counts as empty too. The kept texts are left as they are, ready
  // for the next search.
  if (filter.empty()) {
    return hosts;
  }
  std::vector<std::shared_ptr<model::Host>> listed;
  // Entries belong to positions: after a host is inserted at the front, the later ones no longer
  // match theirs and are folded again. New entries hold a null host, which matches no record, so
  // they are always filled in below.
  folded.resize(hosts.size());
  for (size_t i = 0; i < hosts.size(); ++i) {
    const model::Host& host = *hosts[i];
    Folded& entry = folded[i];
    // A pointer alone could name a new record at a freed one's address after a reload.
    if (entry.host != &host || entry.name != host.Name || entry.address != host.Address ||
        entry.port != host.Port) {
      entry = {&host,
               host.Name,
               host.Address,
               host.Port,
               util::ToLower(host.Name),
               util::ToLower(searchTarget(host))};
    }
    if (contains(entry.lowerName, filter) || contains(entry.lowerTarget, filter)) {
      listed.push_back(hosts[i]);
    }
  }
  return listed;
}

// Joins all that shapes the list into one signature, such as "false/0/web", and raises the
// generation when it differs from the last one. The query goes in untrimmed, so even a typed space
// voids a drag. The stored signature starts empty, so the first call always raises the counter.
void AppView::syncHostDragView() {
  std::string view = std::string(sidebarCollapsed ? "true" : "false") + "/" +
                     std::to_string(sidebarTab) + "/" + hostList.searchQuery;
  if (view != hostList.hostDragView) {
    hostList.hostDragView = std::move(view);
    ++hostList.hostDragGeneration;
    hostList.hostDragActive = false;
  }
}

// Tested both while hovering and at the drop. A search hides some hosts, so a place between two
// visible rows wouldn't tell where the host belongs in the full order; a drop is therefore refused
// while one is active.
bool AppView::validHostDrag(const std::string& dragged, std::uint64_t generation,
                            const std::string& target) const {
  return generation == hostList.hostDragGeneration && dragged != target && !sidebarCollapsed &&
         sidebarTab == 0 && util::TrimSpace(hostList.searchQuery).empty();
}

// Puts `dragged` directly before `target` for side -1 or after it for side 1. With A B C D,
// dropping A after C first leaves B C D, then gives B C A D. Unusable input is ignored and
// reported as success.
util::Status AppView::reorderHosts(const std::string& dragged, const std::string& target,
                                   int side) {
  if (dragged.empty() || target.empty() || dragged == target || (side != -1 && side != 1)) {
    return {};
  }
  // Both IDs must still be movable hosts: either may have been deleted since the drag began. With
  // a null app the list is empty, so this check also guards the call at the end.
  const std::vector<std::string> order = movableHostIDs(app);
  if (std::ranges::find(order, dragged) == order.end() ||
      std::ranges::find(order, target) == order.end()) {
    return {};
  }
  std::vector<std::string> next = order;
  std::erase(next, dragged);
  // Searched only after the erase, which would have invalidated an earlier iterator. The target is
  // surely found, being in the order and different from `dragged`, so stepping past it reaches at
  // most the end, where insert is still valid.
  auto at = std::ranges::find(next, target);
  if (side == 1) {
    ++at;
  }
  next.insert(at, dragged);
  // Dropping A before B in A B C gives the same order back, and nothing is saved.
  if (next == order) {
    return {};
  }
  return app->ReorderHosts(next);
}

// Swaps the host with its neighbour among the movable ones, so a local terminal between the two is
// skipped. In A B C, moving B by -1 swaps places 1 and 0 and gives B A C.
util::Status AppView::moveHostRelative(const std::string& hostID, int step) {
  std::vector<std::string> order = movableHostIDs(app);
  auto at = std::ranges::find(order, hostID);
  if (at == order.end()) {
    return {};
  }
  const auto k = at - order.begin();
  const auto other = k + step;
  // The index is signed, so a step up from the first host gives -1 and is caught here instead of
  // wrapping to a huge value.
  if (other < 0 || other >= static_cast<std::ptrdiff_t>(order.size())) {
    return {};
  }
  std::swap(order[static_cast<size_t>(k)], order[static_cast<size_t>(other)]);
  return app->ReorderHosts(order);
}

// Clears the old message first, so an ignored move removes it just as a saved one does.
void AppView::reportHostReorder(const util::Status& result) {
  hostList.hostListError.clear();
  if (!result) {
    hostList.hostListError = "主机排序保存失败：" + result.error().Message();
  }
}

void AppView::renderSidebarHostList(Frame& f, const Theme& t) {
  Style column;
  column.grow = 1;
  column.shrink = true;
  column.align = Align::Stretch;
  column.gap = 2 * spacing(t);
  toolkit::Column(f, column, [&](const Element&) {
    toolkit::Row(f, {.align = Align::Center}, [&](const Element&) {
      toolkit::TextInput(
          f, hostList.searchQuery,
          {.placeholder = "搜索主机...", .height = 30, .grow = 1, .key = "host-search"});
    });
    // Comes after the search field, which may have just changed the query, and before the rows,
    // which put the generation in their keys and drag payloads.
    syncHostDragView();
    if (!hostList.hostListError.empty()) {
      toolkit::Text(f, hostList.hostListError,
                    {.size = 11, .color = t.Danger, .key = "host-list-error", .wrap = true});
    }
    static const std::vector<std::shared_ptr<model::Host>> kNoHosts;
    // Its own list: a reorder or a delete from a row replaces the App's while it is walked.
    const std::vector<std::shared_ptr<model::Host>> hosts =
        hostList.filter.Listed(app != nullptr ? app->Hosts : kNoHosts, hostList.searchQuery);
    bool anyDragged = false;
    Style scroll;
    scroll.key = "host-list-scroll";
    scroll.grow = 1;
    scroll.shrink = true;
    scroll.align = Align::Stretch;
    toolkit::ScrollArea(f, scroll, [&](const Element&) {
      if (hosts.empty()) {
        Style empty;
        empty.padding = Edges::All(4 * spacing(t));
        empty.align = Align::Center;
        toolkit::Column(f, empty, [&](const Element&) {
          toolkit::Text(f, "未找到匹配主机", {.size = 11.5f, .color = t.TextMuted});
        });
        return;
      }
      Style rows;
      rows.gap = kRowGap;
      rows.align = Align::Stretch;
      toolkit::VirtualColumn(f, rows, static_cast<int>(hosts.size()), kRowHeight, [&](int i) {
        // The call stands left of ||, because on the right it would be skipped, and the row not
        // drawn, once an earlier row had reported a drag.
        anyDragged = renderHostRow(f, t, hosts[static_cast<size_t>(i)]) || anyDragged;
      });
    });
    // The dragged row may have scrolled out of the built part of the list.
    const hostDragPayload* inFlight = toolkit::DraggedPayload<hostDragPayload>(f);
    anyDragged =
        anyDragged || (inFlight != nullptr && inFlight->Generation == hostList.hostDragGeneration);
    // The rows above were drawn with the previous value, so a change needs one more frame to hide
    // or bring back their buttons.
    if (anyDragged != hostList.hostDragActive) {
      hostList.hostDragActive = anyDragged;
      f.RequestFrame();
    }
  });
}

// Draws one row and handles its input; returns true while this row is the one being dragged. The
// caller's list keeps the host alive even if an action here replaces the App's list.
bool AppView::renderHostRow(Frame& f, const Theme& t, const std::shared_ptr<model::Host>& hostPtr) {
  const model::Host& host = *hostPtr;
  const bool local = model::IsLocal(host);
  const bool searching = !util::TrimSpace(hostList.searchQuery).empty();
  const bool movable = !local && !searching;
  // Compares addresses, so the row must come from the App's current list. Both flags are taken
  // before any action below can change the order.
  const bool first = firstMovable(app) == &host;
  const bool last = lastMovable(app) == &host;
  const hostDragPayload* inFlight = toolkit::DraggedPayload<hostDragPayload>(f);
  const bool dragged = movable && inFlight != nullptr && inFlight->HostID == host.ID &&
                       inFlight->Generation == hostList.hostDragGeneration;
  const bool dragActive = hostList.hostDragActive;

  const std::string wrapKey = "host-wrap-" + host.ID;
  // Includes the generation, so the row gets a new key with each change of view, while the wrap's
  // key depends on the host alone and stays the same as the host moves.
  const std::string rowKey =
      "host-row-" + std::to_string(hostList.hostDragGeneration) + "-" + host.ID;
  const std::string actionsKey = "host-actions-" + host.ID;
  const std::string connectKey = "host-connect-" + host.ID;
  const std::string beforeKey = "host-drop-before-" + host.ID;
  const std::string afterKey = "host-drop-after-" + host.ID;
  const std::string pinKey = "host-pin-" + host.ID;
  const std::string gripKey = "host-grip-" + host.ID;

  Style wrap;
  wrap.key = wrapKey;
  wrap.align = Align::Stretch;
  wrap.transition = &hostList.hostDropAnim;
  toolkit::Column(f, wrap, [&](const Element&) {
    Style row;
    row.key = rowKey;
    row.height = kRowHeight;
    row.padding = Edges::Symmetric(0, 2 * spacing(t));
    row.radius = t.Radius;
    row.align = Align::Center;
    row.gap = spacing(t);
    row.clickable = true;
    row.background = dragged ? palette.accentSoftBg : Color{};
    row.hoverBackground = dragged ? palette.accentSoftBg : palette.hoverBg;
    Element el = toolkit::Row(f, row, [&](const Element& self) {
      const bool offerActions = self.Hovered && !dragActive && !dragged;
      Style left;
      left.grow = 1;
      left.shrink = true;
      left.gap = 1;
      toolkit::Column(f, left, [&](const Element&) {
        textWithTooltip(f, host.Name,
                        {.size = 12, .bold = true, .color = rowColor(t.Text, dragged)});
        const Color detail = rowColor(palette.ghostText, dragged);
        if (local) {
          toolkit::Text(f, "本地终端", {.size = 10.5f, .color = detail, .shrink = true});
        } else {
          textWithTooltip(f, hostTarget(host), {.size = 10.5f, .color = detail});
        }
      });
      Style actions;
      actions.key = actionsKey;
      // A fixed width keeps the name and target from shifting when the buttons appear on hover.
      actions.width = kActionsWidth;
      actions.align = Align::Center;
      actions.justify = toolkit::Justify::End;
      actions.gap = 2;
      toolkit::Row(f, actions, [&](const Element&) {
        if (offerActions &&
            compactButton(f, "连接", {.width = kConnectWidth, .key = connectKey}).Clicked) {
          openNewHostSession(hostPtr);
        }
        const Color icon = rowColor(t.TextMuted, dragged);
        if (local) {
          Element pin = toolkit::Row(f, {.key = pinKey}, [&](const Element&) {
            toolkit::IconView(f, Icons().iconPin, {12, 12}, icon);
          });
          toolkit::Tooltip(f, pin, "已置顶，不可拖拽排序");
        } else if (offerActions && !searching) {
          // The grip is only a hint: the drag source below is the whole row.
          toolkit::Row(f, {.key = gripKey}, [&](const Element&) {
            toolkit::IconView(f, Icons().iconGrip, {12, 12}, icon);
          });
        }
      });
    });

    if (movable) {
      toolkit::DragSource(f, el, hostDragPayload{host.ID, hostList.hostDragGeneration},
                          [&](const Element&) { dragPreview(f, t, host); });
      const Rect bounds = el.Bounds;
      const float barWidth = std::max(bounds.Width() - 8, 0.0f);
      auto zone = [&](int side, std::string_view key) {
        // For a row at y 100 the zones span 100 to 119 and 119 to 138. The 2 high bar is then
        // drawn at 100 or 136, inside the row in both cases.
        const float top = side < 0 ? bounds.min.y : bounds.min.y + kDropZoneHeight;
        Element area = toolkit::Region(
            f, Rect::FromSize({bounds.min.x, top}, {bounds.Width(), kDropZoneHeight}), key);
        if (const hostDragPayload* over = toolkit::DraggedPayload<hostDragPayload>(f);
            over != nullptr && toolkit::DragOver<hostDragPayload>(f, area) &&
            validHostDrag(over->HostID, over->Generation, host.ID)) {
          const float y = side < 0 ? bounds.min.y : bounds.max.y - 2;
          toolkit::Painter(f).FillRect(Rect::FromSize({bounds.min.x + 4, y}, {barWidth, 2}),
                                       t.Accent, 1);
        }
        // Checked again at the drop, since the payload may stem from an older generation than the
        // list has now.
        if (auto drop = toolkit::DropTarget<hostDragPayload>(f, area);
            drop && validHostDrag(drop->HostID, drop->Generation, host.ID)) {
          reportHostReorder(reorderHosts(drop->HostID, host.ID, side));
        }
      };
      zone(-1, beforeKey);
      zone(1, afterKey);
    }

    // Makes the same call as the menu's "切换到终端", not the one behind "连接".
    if (el.DoubleClicked) {
      openHostSession(hostPtr);
    }
    toolkit::ContextMenu(f, el, [&](const Element&) {
      if (!hasTerminalTab(tabs, host.ID)) {
        if (toolkit::MenuItem(f, "连接")) {
          openNewHostSession(hostPtr);
        }
      } else {
        if (toolkit::MenuItem(f, "切换到终端")) {
          openHostSession(hostPtr);
        }
        if (toolkit::MenuItem(f, "新建连接")) {
          openNewHostSession(hostPtr);
        }
      }
      toolkit::MenuSeparator(f);
      if (toolkit::MenuItem(f, "编辑")) {
        openEditModal(*hostPtr);
      }
      if (movable) {
        toolkit::MenuSeparator(f);
        if (toolkit::MenuItem(f, "上移", {.enabled = !first})) {
          reportHostReorder(moveHostRelative(host.ID, -1));
        }
        if (toolkit::MenuItem(f, "下移", {.enabled = !last})) {
          reportHostReorder(moveHostRelative(host.ID, 1));
        }
      }
      toolkit::MenuSeparator(f);
      if (toolkit::MenuItem(f, "删除主机", {.danger = true, .enabled = !local})) {
        deleteHostIfConfirmed(*this, host);
      }
    });
  });
  return dragged;
}

}  // namespace corvane::ui
