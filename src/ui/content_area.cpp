/*
 * Draws the main area of the window: the dashboard, a single tab, or panes tiled in one or two
 * rows. renderContentArea picks the arrangement, renderTilePane looks up and frames the tab of one
 * pane, and renderTabContent hands a tab to the editor or session view, falling back to the
 * dashboard when it has nothing to show. Keyboard focus travels as a request: focusPending stays
 * set until a view returns true for it.
 */
#include "toolkit/layout.h"
#include "toolkit/painter.h"
#include "ui/app_view.h"
#include "ui/editor_view.h"
#include "ui/session_view.h"
#include "ui/theme.h"

namespace corvane::ui {
namespace {

// Any style other than underline and bar becomes a block.
toolkit::terminal::CursorLook userCursor(const TerminalSettings& settings) {
  using toolkit::terminal::CursorShape;
  const CursorShape shape = settings.cursorStyle == CursorStyle::Underline ? CursorShape::Underline
                            : settings.cursorStyle == CursorStyle::Bar     ? CursorShape::Bar
                                                                           : CursorShape::Block;
  return {shape, settings.cursorBlink};
}

using toolkit::Align;
using toolkit::Element;
using toolkit::Frame;
using toolkit::Style;
using toolkit::Theme;

// Panes and rows share the room equally, whatever their content, and may shrink to nothing:
// from no size of their own, each gets the same share of the space.
Style sharedSpace(bool acrossRow) {
  Style s;
  s.grow = 1;
  s.shrink = true;
  s.align = Align::Stretch;
  // Only the size along the parent's direction is zeroed: the width for a child of a row, the
  // height for a child of a column.
  if (acrossRow) {
    s.width = 0;
  } else {
    s.height = 0;
  }
  return s;
}

// Sets only the thickness. The length comes from the parent's stretch alignment, so a divider
// belongs in a container styled by sharedSpace. `vertical` means a line between neighbours in a
// row.
void divider(Frame& f, bool vertical) {
  Style d;
  d.background = palette.terminalBorder;
  if (vertical) {
    d.width = 1;
  } else {
    d.height = 1;
  }
  toolkit::Box(f, d);
}

}  // namespace

void AppView::renderContentArea(Frame& f, const Theme& t) {
  // The dashboard takes the whole area whatever the layout mode, both when tab 0 is active and
  // when there is no other tab.
  const bool dashboard = activeTabIndex == 0 || tabs.size() == 1;
  Style area = sharedSpace(false);
  area.background = dashboard ? t.Surface : palette.terminalBg;
  if (dashboard || layoutMode == LayoutSingle) {
    toolkit::Column(f, area, [&](const Element&) {
      if (dashboard) {
        renderInspectorDashboard(f, t);
      } else {
        // This close callback reads activeTabIndex when it runs, whereas a tile pane captures its
        // own tab. The activation callback is empty because there is no other pane to switch from.
        renderTabContent(f, t, activeTabIndex, true, [this] { closeTab(activeTabIndex); }, {});
      }
    });
    return;
  }
  // Draws panes `first` and `first + 1`: paneRow(0) gives 0 and 1, paneRow(2) gives 2 and 3. A
  // layout that is neither single nor the grid of four shows just the first row.
  auto paneRow = [&](int first) {
    toolkit::Row(f, sharedSpace(false), [&](const Element&) {
      renderTilePane(f, t, first);
      divider(f, true);
      renderTilePane(f, t, first + 1);
    });
  };
  toolkit::Column(f, area, [&](const Element&) {
    paneRow(0);
    if (layoutMode == LayoutGrid4) {
      divider(f, false);
      paneRow(2);
    }
  });
}

void AppView::renderTilePane(Frame& f, const Theme& t, int pane) {
  // Read once, before the content is drawn, because the content's activation callback can switch
  // panes midway; the frame and the press test below then still agree with what was drawn.
  const bool activePane = pane == activePaneIndex;
  Style box = sharedSpace(true);
  box.clip = true;
  box.clickable = true;
  const std::string key = "pane_" + std::to_string(pane);
  box.key = key;
  Element el = toolkit::Column(f, box, [&](const Element&) {
    const int tab = paneTabIndices[static_cast<size_t>(pane)];
    // Tab 0 or an index outside the list leaves the pane empty. The content counts as active only
    // if both its pane and its tab are the current ones, so a tab shown in two panes is active in
    // just one.
    if (tab >= 1 && tab < static_cast<int>(tabs.size())) {
      renderTabContent(
          f, t, tab, activePane && tab == activeTabIndex, [this, tab] { closeTab(tab); },
          [this, pane] { setActivePane(pane); }, pane);
    } else {
      renderEmptyPane(f, t, pane);
    }
  });
  if (activePane) {
    toolkit::Painter(f).StrokeRect(el.Bounds, t.Accent, 0, 1);  // over the content it frames
  }
  if (el.Pressed && !activePane) {
    setActivePane(pane);
  }
}

void AppView::renderTabContent(Frame& f, const Theme& t, int tabIndex, bool active,
                               const std::function<void()>& onClose,
                               const std::function<void()>& onActivate, int pane) {
  if (tabIndex <= 0 || tabIndex >= static_cast<int>(tabs.size())) {
    renderInspectorDashboard(f, t);
    return;
  }
  const WorkspaceTab& tab = tabs[static_cast<size_t>(tabIndex)];
  const bool dialog = dialogOpen();
  if (tab.Type == TabTypeEditor && tab.Editor && tab.Session) {
    auto editor = tab.Editor;  // the callbacks may close this tab
    // A focus request reaches only the active content, and only while no dialog is open. It is not
    // cleared otherwise, so it waits for a later frame.
    EditorViewContext context{.activePane = active,
                              .dialogOpen = dialog,
                              .focusPending = active && !dialog && focusPending,
                              .onActivate = onActivate};
    if (RenderEditor(f, t, *editor, context)) {
      focusPending = false;
    }
    return;
  }
  // An editor tab that lacks its buffer or session also ends up here.
  if (tab.Type != TabTypeTerminal || !tab.Session) {
    renderInspectorDashboard(f, t);
    return;
  }
  SessionViewContext context{
      .activePane = active,
      .dialogOpen = dialog,
      .focusPending = active && !dialog && focusPending,
      .terminalFontSize = static_cast<float>(terminalFontSize),
      .terminalFontFamily = terminalSettings.fontFamily,
      .cursor = userCursor(terminalSettings),
      .windowFocused = windowFocused,
      .copyOnSelect = terminalSettings.copyOnSelect,
      .rightButtonPastes = terminalSettings.rightButton == RightButtonAction::Paste,
      .bellFlash = terminalSettings.bellFlash,
      .bellUrgent = terminalSettings.bellUrgent,
      .onZoom = [this](int steps) { zoomTerminals(steps); },
      .onResetZoom = [this] { setTerminalFontSize(kTerminalFontSizeDefault); },
      .headerMarks =
          [this, pane](toolkit::Frame& frame) {
            // The keyboard stays with the pane typed into.
            if (SyncInputMark(frame, syncInput, pane,
                              SyncRoleOf(syncInput, pane, activePaneIndex, getPaneCount()))) {
              requestActiveTabFocus();
            }
          },
      .onClose = onClose,
      .onActivate = onActivate};
  auto session = tab.Session;  // the callbacks may close this tab
  // Local sessions are given no forwards. For the others the view gets the address of the entry
  // under the session's ID, not a copy.
  if (!session->isLocal()) {
    context.forwards = &sessionForwards[session->ID];
  }
  if (RenderSession(f, t, *session, context)) {
    focusPending = false;
  }
}

}  // namespace corvane::ui
