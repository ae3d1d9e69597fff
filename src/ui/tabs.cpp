/*
 * Keeps the tab list, the panes that show it and the keyboard focus consistent while tabs are
 * opened, closed, duplicated, renamed or rearranged. Tab 0 is the overview and has no pane;
 * paneTabIndices holds positions in the list, with -1 for an empty pane. Whatever changes the list
 * must therefore shift the slots, then let sanitizePanes or rebalancePanes repair them, and
 * finally ask for focus. New sessions get their hooks before they start, because those hooks run
 * on other threads and reach the window through a queue and a wake-up.
 */
#include <algorithm>
#include <iterator>
#include <set>
#include <string_view>

#include "core/util/text.h"
#include "session/local_programs.h"
#include "ui/app_view.h"
#include "ui/jump_hosts.h"
#include "ui/theme.h"

namespace corvane::ui {
namespace {

constexpr int kRecentHostLimit = 6;

bool isTerminalWithSession(const WorkspaceTab& tab) {
  return tab.Type == TabTypeTerminal && tab.Session != nullptr;
}

// Tabs opened from one record are one host; an empty id (a typed `ssh` target) names no other.
bool sameHost(const model::Host& a, const model::Host& b) {
  return &a == &b || (!a.ID.empty() && a.ID == b.ID);
}

bool isTabOfHost(const WorkspaceTab& tab, const model::Host& host) {
  return isTerminalWithSession(tab) && sameHost(*tab.Session->Host, host);
}

bool isTabOfHostID(const WorkspaceTab& tab, const std::string& hostID) {
  return isTerminalWithSession(tab) && tab.Session->Host->ID == hostID;
}

// The title is written under the session's own mutex, which its threads share.
void setSessionTitle(session::TerminalSession& s, const std::string& title) {
  std::lock_guard lock(s.mu);
  s.Title = title;
}

// The tab must have a session; tab and session carry the same title.
void retitle(WorkspaceTab& tab, const std::string& title) {
  tab.Title = title;
  setSessionTitle(*tab.Session, title);
}

// All tabs of one host share its first tab's colour; a new host takes the lowest free one.
int chooseColorIndex(const std::vector<WorkspaceTab>& tabs, const model::Host& host) {
  for (const WorkspaceTab& tab : tabs) {
    if (isTabOfHost(tab, host)) {
      return tab.Session->ColorIndex;
    }
  }
  const int colors = static_cast<int>(sessionTagColors.size());
  for (int c = 0; c < colors; ++c) {
    bool used = std::ranges::any_of(tabs, [c](const WorkspaceTab& tab) {
      return isTerminalWithSession(tab) && tab.Session->ColorIndex == c;
    });
    if (!used) {
      return c;
    }
  }
  // With every colour taken, further hosts share the first one.
  return 0;
}

// Slots follow the removal of several tabs at once: a removed tab's slot empties, every other
// slot moves down by the removed tabs before it.
void shiftSlotsAfterRemoval(std::array<int, 4>& slots, const std::vector<int>& removed) {
  // With tabs 1 and 2 removed, slots {3, 1, 4, -1} become {1, -1, 2, -1}. The indices in removed
  // are positions from before the removal.
  for (int& slot : slots) {
    if (std::ranges::find(removed, slot) != removed.end()) {
      slot = -1;
      continue;
    }
    slot -= static_cast<int>(std::ranges::count_if(removed, [slot](int r) { return r < slot; }));
  }
}

void eraseTabs(std::vector<WorkspaceTab>& tabs, const std::vector<int>& removed) {
  // The indices must be in ascending order: erasing from the back leaves the positions still to be
  // erased unchanged.
  for (auto r = removed.rbegin(); r != removed.rend(); ++r) {
    tabs.erase(tabs.begin() + *r);
  }
}

// The tabs from `first` to the end, but `kept`.
std::vector<int> tabRange(int first, int end, int kept = -1) {
  std::vector<int> range;
  for (int i = first; i < end; ++i) {
    if (i != kept) {
      range.push_back(i);
    }
  }
  return range;
}

// Moves the last tab to position `to`; the slots keep showing the same tabs.
void moveLastTabTo(std::vector<WorkspaceTab>& tabs, std::array<int, 4>& slots, int to) {
  const int last = static_cast<int>(tabs.size()) - 1;
  // With five tabs and a target of 2, the order 0 1 2 3 4 becomes 0 1 4 2 3. A slot on 4 then goes
  // to 2, while slots on 2 and 3 go up by one.
  std::rotate(tabs.begin() + to, tabs.begin() + last, tabs.end());
  for (int& slot : slots) {
    if (slot == last) {
      slot = to;
    } else if (slot >= to && slot < last) {
      ++slot;
    }
  }
}

// Every pane but the active one keeps a distinct tab of 1 to count - 1, else takes the lowest
// tab no pane holds yet, else stays empty.
void fillOtherPanes(std::array<int, 4>& slots, int panes, int activePane, int count) {
  std::vector<bool> used(count, false);
  // The overview counts as used so that no pane can take it. The active slot must already hold a
  // valid tab, since it is used as an index unchecked.
  used[0] = true;
  used[slots[activePane]] = true;
  for (int p = 0; p < panes; ++p) {
    int& slot = slots[p];
    if (p == activePane) {
      continue;
    }
    // The range test has to come before the lookup in used. With five tabs, four panes and pane 0
    // active, slots {2, 2, -1, 5} become {2, 1, 3, 4}: the duplicate, the empty and the
    // out-of-range slot each take the lowest free tab.
    if (slot >= 1 && slot < count && !used[slot]) {
      used[slot] = true;
      continue;
    }
    auto free = std::ranges::find(used, false);
    slot = free == used.end() ? -1 : static_cast<int>(free - used.begin());
    if (slot != -1) {
      used[slot] = true;
    }
  }
}

// Panes show their tabs in tab order, filled from the first pane.
void sortPanes(std::array<int, 4>& slots, int panes, int count) {
  // Empty slots are left out here and written back behind the sorted tabs, so {4, -1, 2, -1}
  // becomes {2, 4, -1, -1}. The active pane may hold another tab afterwards, and the caller has to
  // find it again.
  std::vector<int> shown;
  std::copy_if(slots.begin(), slots.begin() + panes, std::back_inserter(shown),
               [count](int t) { return t >= 1 && t < count; });
  std::ranges::sort(shown);
  for (int p = 0; p < panes; ++p) {
    slots[p] = p < static_cast<int>(shown.size()) ? shown[p] : -1;
  }
}

}  // namespace

std::shared_ptr<const model::Host> LocalHost(const app::App* app) {
  if (app != nullptr) {
    for (const auto& host : app->Hosts) {
      if (model::IsLocal(*host)) {
        return host;
      }
    }
  }
  // Without a stored local host a new record is built on each call. The fixed ID is what lets
  // sameHost recognise tabs opened from an earlier one, as the pointers differ.
  auto host = std::make_shared<model::Host>();
  host->ID = "local";
  host->Name = "本地终端";
  host->Address = "localhost";
  host->AuthType = model::auth_type::Local;
  return host;
}

int AppView::getPaneCount() const {
  switch (layoutMode) {
    case LayoutSplit2:
      return 2;
    case LayoutGrid4:
      return 4;
    default:
      return 1;
  }
}

void AppView::SetLayoutMode(WorkspaceLayoutMode mode) {
  layoutMode = mode;
  // A single pane has no others to type into, so synchronised typing is reset, including its
  // exclusions.
  if (getPaneCount() == 1) {
    syncInput = {};
  }
  // The overview cannot sit in a pane, so a split layout moves on to the first real tab when there
  // is one.
  if (activeTabIndex == 0 && getPaneCount() > 1 && tabs.size() > 1) {
    activeTabIndex = 1;
  }
  rebalancePanes();
  requestActiveTabFocus();
}

// Gives the label and pane number of a tab that is on show in a split layout, or an empty label
// and -1. While the overview is active no pane is visible, so no tab gets a label.
std::pair<std::string, int> AppView::getTabPanePositionLabel(int tabIndex) const {
  const int panes = getPaneCount();
  if (tabIndex <= 0 || panes == 1 || activeTabIndex == 0) {
    return {"", -1};
  }
  for (int p = 0; p < panes; ++p) {
    if (paneTabIndices[p] != tabIndex) {
      continue;
    }
    if (layoutMode == LayoutSplit2) {
      return {p == 0 ? "左" : "右", p};
    }
    return {std::to_string(p + 1), p};
  }
  return {"", -1};
}

void AppView::setActivePane(int pane) {
  if (pane < 0 || pane >= getPaneCount()) {
    return;
  }
  const int oldPane = activePaneIndex;
  const int oldTab = activeTabIndex;
  activePaneIndex = pane;
  const int slot = paneTabIndices[pane];
  // An empty pane can become active too; the active tab then stays as it was.
  if (slot >= 1 && slot < static_cast<int>(tabs.size())) {
    activeTabIndex = slot;
  }
  // Focus is requested only on a real change, so choosing the pane that is already active does not
  // disturb it.
  if (activePaneIndex != oldPane || activeTabIndex != oldTab) {
    requestActiveTabFocus();
  }
}

void AppView::switchActivePaneToTab(int tabIndex) {
  // An index out of range leads to the overview.
  if (tabIndex < 0 || tabIndex >= static_cast<int>(tabs.size())) {
    tabIndex = 0;
  }
  activeTabIndex = tabIndex;
  requestActiveTabFocus();
  // The overview leaves the slots alone, so the panes come back as they were.
  if (tabIndex == 0) {
    return;
  }
  const int panes = getPaneCount();
  if (panes == 1) {
    paneTabIndices[0] = tabIndex;
    activePaneIndex = 0;
    return;
  }
  // A tab already in a pane makes that pane active instead of appearing twice. Only a tab that is
  // not on show replaces what the active pane holds.
  for (int p = 0; p < panes; ++p) {
    if (paneTabIndices[p] == tabIndex) {
      activePaneIndex = p;
      return;
    }
  }
  if (activePaneIndex < 0 || activePaneIndex >= panes) {
    activePaneIndex = 0;
  }
  paneTabIndices[activePaneIndex] = tabIndex;
}

void AppView::rebalancePanes() {
  const int panes = getPaneCount();
  const int count = static_cast<int>(tabs.size());
  // A single pane shows the active tab directly, so the slots need no repair and may keep their
  // old values.
  if (panes == 1) {
    return;
  }
  if (count <= 1) {
    paneTabIndices.fill(-1);
    return;
  }
  if (activePaneIndex < 0 || activePaneIndex >= panes) {
    activePaneIndex = 0;
  }
  int& activeSlot = paneTabIndices[activePaneIndex];
  auto valid = [count](int t) { return t >= 1 && t < count; };
  // The active pane's own tab wins over activeTabIndex, which in turn wins over the first tab. At
  // least one tab besides the overview exists here, so 1 is valid.
  activeSlot = valid(activeSlot) ? activeSlot : valid(activeTabIndex) ? activeTabIndex : 1;
  activeTabIndex = activeSlot;
  fillOtherPanes(paneTabIndices, panes, activePaneIndex, count);
  sortPanes(paneTabIndices, panes, count);
  // Sorting may have moved the active tab to another pane, so the active pane follows it.
  activePaneIndex = 0;
  for (int p = 0; p < panes; ++p) {
    if (paneTabIndices[p] == activeTabIndex) {
      activePaneIndex = p;
    }
  }
}

// Restores the rules the rest relies on after the list has changed: at least the overview exists,
// the active index is in range, and each slot is a real tab or -1. It cannot tell that a valid
// index now means another tab, so slots must be shifted before the call.
void AppView::sanitizePanes() {
  if (tabs.empty()) {
    tabs = {OverviewTab()};
    activeTabIndex = 0;
  }
  const int count = static_cast<int>(tabs.size());
  if (activeTabIndex < 0 || activeTabIndex >= count) {
    activeTabIndex = count - 1;
  }
  for (int& slot : paneTabIndices) {
    if (slot < 1 || slot >= count) {
      slot = -1;
    }
  }
  rebalancePanes();
}

void AppView::onTabRemoved(int removed) {
  // Expects the tab to be erased already: the shift works with its old index, while sanitizePanes
  // checks against the new size.
  shiftSlotsAfterRemoval(paneTabIndices, {removed});
  sanitizePanes();
}

// Goes to the first terminal tab of the host if there is one and starts a session only otherwise.
// The host counts as recently used either way.
void AppView::openHostSession(std::shared_ptr<const model::Host> host) {
  recordRecentHost(host->ID);
  for (size_t i = 0; i < tabs.size(); ++i) {
    if (isTabOfHost(tabs[i], *host)) {
      switchActivePaneToTab(static_cast<int>(i));
      return;
    }
  }
  openNewHostSession(std::move(host));
}

void AppView::openNewHostSession(std::shared_ptr<const model::Host> host,
                                 std::shared_ptr<session::TerminalSession> dirFrom) {
  // The session's colour is chosen from the existing tabs, so it is created before its own tab
  // joins them.
  auto s = newHostSession(host, std::move(dirFrom));
  WorkspaceTab tab;
  tab.Type = TabTypeTerminal;
  tab.Title = host->Name;
  tab.Session = s;
  tabs.push_back(std::move(tab));
  switchActivePaneToTab(static_cast<int>(tabs.size()) - 1);
  updateHostTabTitles(host->ID);
  recordRecentHost(host->ID);
  // Started last, when the tab, its title and all hooks are in place, as the hooks may run as soon
  // as the session does.
  s->Start();
}

std::shared_ptr<session::TerminalSession> AppView::newHostSession(
    const std::shared_ptr<const model::Host>& host,
    const std::shared_ptr<session::TerminalSession>& dirFrom) {
  auto s = session::NewTerminalSession(host);
  if (dirFrom != nullptr && dirFrom->isLocal()) {
    // The directory is looked up when the session asks for it, not now. The weak pointer keeps
    // this hook from holding the source session alive; if that is gone, the result is an empty
    // string.
    s->startDir = [from = std::weak_ptr(dirFrom)] {
      auto source = from.lock();
      return source ? session::TerminalWorkingDir(*source) : std::string();
    };
  }
  // The hooks run on the session's threads, the first possibly after the window is gone: they
  // only queue work for this thread and wake the window.
  s->OnUpdate = [waker = redraw] { waker->Wake(); };
  s->OnSSHIntercept = [queue = intercepted, waker = redraw](const model::Host& parsed) {
    {
      std::lock_guard lock(queue->mu);
      queue->hosts.push_back(parsed);
    }
    // Woken after the lock is released, so the window's thread does not have to wait for it when
    // it empties the queue.
    waker->Wake();
  };
  s->ColorIndex = chooseColorIndex(tabs, *host);
  s->ShowHidden = showHiddenFiles;
  s->FollowShellDir = followTerminalDir;
  s->ReturnToShellDir = returnToShellDir;
  s->HistoryLines = static_cast<size_t>(terminalSettings.scrollbackLines);
  followFileSync(*s);
  s->pickUploadFiles = [this](bool folders, auto chosen) {
    chooseUploadPaths(folders, std::move(chosen));
  };
  // A host deleted since keeps connecting with the record the tab has.
  s->savedHost = [app = app, id = host->ID] { return SavedHostByID(app, id); };
  s->hostByID = HostLookup(app, jumpHosts);
  return s;
}

void AppView::openLocalTerminal() {
  openHostSession(LocalHost(app));
}

void AppView::openNewLocalTerminal() {
  // The active local terminal, if any, supplies the directory the new one starts in.
  openNewHostSession(LocalHost(app), activeLocalTerminal());
}

// Names a host's terminals by their place in the tab order: a lone tab bears the plain host name,
// several get a number. A tab with a custom title keeps it but still uses up its number, so three
// tabs of web with the second renamed read web (1), the custom title and web (3). It must run
// after every change to the number or order of a host's tabs.
void AppView::updateHostTabTitles(const std::string& hostID) {
  if (hostID.empty()) {
    return;
  }
  std::vector<WorkspaceTab*> hostTabs;
  for (WorkspaceTab& tab : tabs) {
    if (isTabOfHostID(tab, hostID)) {
      hostTabs.push_back(&tab);
    }
  }
  if (hostTabs.size() == 1) {
    if (!hostTabs[0]->CustomTitle) {
      retitle(*hostTabs[0], hostTabs[0]->Session->Host->Name);
    }
    return;
  }
  for (size_t n = 0; n < hostTabs.size(); ++n) {
    WorkspaceTab& tab = *hostTabs[n];
    if (!tab.CustomTitle) {
      retitle(tab, tab.Session->Host->Name + " (" + std::to_string(n + 1) + ")");
    }
  }
}

void AppView::closeTab(int tabIndex, CloseConsent consent) {
  if (tabIndex <= 0 || tabIndex >= static_cast<int>(tabs.size())) {
    return;
  }
  const WorkspaceTab& closing = tabs[tabIndex];
  const CloseRetry retry = retryOnTab(tabIndex, &AppView::closeTab);
  // All questions come before the first change, so a close that is not confirmed leaves tabs and
  // sessions untouched.
  if (closing.Type == TabTypeEditor && closing.Editor != nullptr &&
      !confirmDiscardEditorTab(*closing.Editor, consent, retry)) {
    return;
  }
  if (isTerminalWithSession(closing) &&
      (!confirmEndForegroundProgram(*closing.Session, consent, retry) ||
       !confirmCloseSessionTab(*closing.Session, consent, retry))) {
    return;
  }
  std::string hostID;
  std::vector<int> removed{tabIndex};
  if (isTerminalWithSession(tabs[tabIndex])) {
    // This share keeps the session alive for the comparisons below and while its tabs are erased.
    auto s = tabs[tabIndex].Session;
    hostID = s->Host->ID;
    s->Disconnect();
    removed.clear();
    for (int i = 0; i < static_cast<int>(tabs.size()); ++i) {
      // Editors opened over this session go with its terminal. Walking upwards gives the ascending
      // order eraseTabs needs.
      if (i == tabIndex || (tabs[i].Type == TabTypeEditor && tabs[i].Session == s)) {
        removed.push_back(i);
      }
    }
  }
  eraseTabs(tabs, removed);
  // For an editor tab the id is still empty, which makes this do nothing.
  updateHostTabTitles(hostID);
  activeTabIndex = std::max(0, std::min(activeTabIndex, static_cast<int>(tabs.size()) - 1));
  // Shifting comes before sanitizePanes, which would otherwise take old positions that are still
  // in range for the wrong tabs.
  shiftSlotsAfterRemoval(paneTabIndices, removed);
  sanitizePanes();
  requestActiveTabFocus();
}

void AppView::closeOtherTabs(int tabIndex, CloseConsent consent) {
  const int count = static_cast<int>(tabs.size());
  const CloseRetry retry = retryOnTab(tabIndex, &AppView::closeOtherTabs);
  if (!confirmEndForegroundPrograms(tabRange(1, count, tabIndex), consent, retry) ||
      !confirmDiscardEditorTabs(tabRange(1, count, tabIndex), consent, retry)) {
    return;
  }
  // With no valid tab to keep, such as the overview, everything is closed.
  if (tabIndex <= 0 || tabIndex >= count) {
    CloseAll();
    return;
  }
  // A copy, because the original is erased with the others below.
  WorkspaceTab kept = tabs[tabIndex];
  for (int i = 1; i < static_cast<int>(tabs.size()); ++i) {
    // If the kept tab is an editor, the session it works over must stay connected even though its
    // terminal tab goes.
    if (i != tabIndex && isTerminalWithSession(tabs[i]) && tabs[i].Session != kept.Session) {
      tabs[i].Session->Disconnect();
    }
  }
  tabs.erase(tabs.begin() + 1, tabs.end());
  tabs.push_back(kept);
  // The overview and the kept tab are all that remain, so the kept one is at 1.
  activeTabIndex = 1;
  if (kept.Session != nullptr) {
    updateHostTabTitles(kept.Session->Host->ID);
  }
  sanitizePanes();
  requestActiveTabFocus();
}

void AppView::closeTabsToRight(int tabIndex, CloseConsent consent) {
  const int count = static_cast<int>(tabs.size());
  // The overview is allowed as the starting point, which closes every other tab; the last tab has
  // nothing to its right.
  if (tabIndex < 0 || tabIndex >= count - 1) {
    return;
  }
  const CloseRetry retry = retryOnTab(tabIndex, &AppView::closeTabsToRight);
  if (!confirmEndForegroundPrograms(tabRange(tabIndex + 1, count), consent, retry) ||
      !confirmDiscardEditorTabs(tabRange(tabIndex + 1, count), consent, retry)) {
    return;
  }
  // The ids are collected before the tabs are erased and the titles renewed after, once per host,
  // so that the numbers count only the tabs that stay.
  std::set<std::string> hostIDs;
  for (size_t i = tabIndex + 1; i < tabs.size(); ++i) {
    if (isTerminalWithSession(tabs[i])) {
      tabs[i].Session->Disconnect();
      hostIDs.insert(tabs[i].Session->Host->ID);
    }
  }
  tabs.erase(tabs.begin() + tabIndex + 1, tabs.end());
  for (const std::string& id : hostIDs) {
    updateHostTabTitles(id);
  }
  // An active tab that was closed hands over to the tab the command was given on.
  activeTabIndex = std::min(activeTabIndex, tabIndex);
  sanitizePanes();
  requestActiveTabFocus();
}

void AppView::duplicateTab(int tabIndex) {
  const int last = static_cast<int>(tabs.size()) - 1;
  if (tabIndex < 1 || tabIndex > last) {
    return;
  }
  if (isTerminalWithSession(tabs[tabIndex])) {
    // Copies of the shared pointers, since adding a tab may reallocate the list and invalidate
    // references into it.
    auto source = tabs[tabIndex].Session;
    auto host = source->Host;
    openNewHostSession(host, source);
    // The new tab was appended, so it is moved next to its source. That changes the order of the
    // host's tabs, and their numbers are given out again.
    if (tabIndex < last) {
      moveLastTabTo(tabs, paneTabIndices, tabIndex + 1);
      updateHostTabTitles(host->ID);
    }
    switchActivePaneToTab(tabIndex + 1);
  } else if (const WorkspaceTab& source = tabs[tabIndex];
             source.Type == TabTypeEditor && source.Editor && source.Session) {
    // The copy of an editor gets a file object of its own over the same session and entry.
    openEditorTab(std::make_shared<session::EditorFile>(source.Session, source.Editor->Entry()),
                  tabIndex);
  }
  sanitizePanes();
  requestActiveTabFocus();
}

void AppView::insertTab(WorkspaceTab tab, int at) {
  tabs.insert(tabs.begin() + at, std::move(tab));
  // Slots at or behind the new tab move up to keep showing the same tabs: inserting at 2 turns {1,
  // 2, 3, -1} into {1, 3, 4, -1}.
  for (int& slot : paneTabIndices) {
    if (slot >= at) {
      ++slot;
    }
  }
}

void AppView::openRenameModal(int tabIndex) {
  if (tabIndex < 1 || tabIndex >= static_cast<int>(tabs.size())) {
    return;
  }
  const WorkspaceTab& tab = tabs[tabIndex];
  renameTabIndex = tabIndex;
  renameInput = tab.Title;
  // A terminal falls back to its host's plain name, not to its current title, which may be
  // numbered or custom.
  renameDefault = isTerminalWithSession(tab) ? tab.Session->Host->Name : tab.Title;
  renameModalOpen = true;
}

void AppView::saveRenameTab() {
  // The tab list may have shrunk while the dialog was open, so the index is checked again.
  if (renameTabIndex < 1 || renameTabIndex >= static_cast<int>(tabs.size())) {
    renameModalOpen = false;
    return;
  }
  WorkspaceTab& tab = tabs[renameTabIndex];
  const std::string text(util::TrimSpace(renameInput));
  // Blank text or the default name gives up the custom title and returns the tab to automatic
  // naming.
  if (text.empty() || text == renameDefault) {
    // Cleared first, because updateHostTabTitles passes over tabs whose title is custom.
    tab.CustomTitle = false;
    // A host without an id (one typed in, never saved) has no siblings to be numbered among.
    if (isTerminalWithSession(tab) && !tab.Session->Host->ID.empty()) {
      updateHostTabTitles(tab.Session->Host->ID);
    } else if (isTerminalWithSession(tab)) {
      retitle(tab, renameDefault);
    } else {
      tab.Title = renameDefault;
    }
  } else {
    tab.Title = text;
    tab.CustomTitle = true;
    if (isTerminalWithSession(tab)) {
      setSessionTitle(*tab.Session, text);
    }
  }
  renameModalOpen = false;
  requestRedraw();
}

void AppView::requestActiveTabFocus() {
  // The overview takes no focus, so making it active also cancels a request still pending.
  focusPending = activeTabIndex >= 1 && activeTabIndex < static_cast<int>(tabs.size());
}

std::optional<focusKey> AppView::activeTabFocusKey() const {
  if (activeTabIndex <= 0 || activeTabIndex >= static_cast<int>(tabs.size())) {
    return std::nullopt;
  }
  const WorkspaceTab& tab = tabs[activeTabIndex];
  // Position alone is not enough: after a close or a move another session or editor can stand at
  // the same index, and that must count as a change.
  return focusKey{.tabIndex = activeTabIndex,
                  .paneIndex = getPaneCount() == 1 ? 0 : activePaneIndex,
                  .session = tab.Session.get(),
                  .editor = tab.Editor.get()};
}

void AppView::handOverFocus() {
  auto key = activeTabFocusKey();
  // Focus is requested only when the key differs from the last one, so it is not seized again
  // while the same tab stays active.
  if (key != lastFocusedTabKey) {
    lastFocusedTabKey = key;
    requestActiveTabFocus();
  }
}

void AppView::recordRecentHost(const std::string& hostID) {
  if (hostID.empty()) {
    return;
  }
  // Removing the id first moves a known host to the front instead of listing it twice: b chosen
  // from a, b, c gives b, a, c.
  std::erase(recentHostIDs, hostID);
  recentHostIDs.insert(recentHostIDs.begin(), hostID);
  if (recentHostIDs.size() > kRecentHostLimit) {
    recentHostIDs.resize(kRecentHostLimit);
  }
}

bool AppView::dialogOpen() const {
  return hostForm.modalOpen || renameModalOpen || aboutModalOpen ||
         quickConnect.quickConnectModalOpen || settingsModalOpen ||
         createEntry.createFileModalOpen || hostKeyDialog.open || loginDialog.open ||
         quickCommands.form.open || sessionLogDialog.open || sshConfigImport.open;
}

void AppView::followDialogs(toolkit::Frame& f) {
  const bool up = dialogOpen() || fileDialogs.Pending() > 0;
  // Only the step from some dialog to none gives the focus back to the tab. The extra frame makes
  // sure the request is acted on without waiting for other input.
  if (dialogUp && !up) {
    requestActiveTabFocus();
    f.RequestFrame();
  }
  dialogUp = up;
}

// Tries the active pane's tab, then the active tab, then the first terminal in the list. Callers
// can therefore get a session while the overview is active, and null only if none of these has
// one.
std::shared_ptr<session::TerminalSession> AppView::getActiveSession() const {
  const int count = static_cast<int>(tabs.size());
  auto sessionAt = [&](int i) { return i > 0 && i < count ? tabs[i].Session : nullptr; };
  const int panes = getPaneCount();
  if (panes > 1 && activeTabIndex > 0 && activePaneIndex >= 0 && activePaneIndex < panes) {
    if (auto s = sessionAt(paneTabIndices[activePaneIndex])) {
      return s;
    }
  }
  if (auto s = sessionAt(activeTabIndex)) {
    return s;
  }
  auto terminal = std::ranges::find_if(tabs, isTerminalWithSession);
  return terminal == tabs.end() ? nullptr : terminal->Session;
}

void AppView::takeInterceptedHosts() {
  std::vector<model::Host> hosts;
  {
    std::lock_guard lock(intercepted->mu);
    // Swapping empties the queue in one short step, so session threads are not held up while tabs
    // and dialogs are opened below.
    hosts.swap(intercepted->hosts);
  }
  for (model::Host& host : hosts) {
    // Without a password the user may still add one, or other details, before connecting.
    if (host.Password.empty()) {
      openQuickConnectWithHost(host);
    } else {
      openNewHostSession(std::make_shared<const model::Host>(std::move(host)));
    }
    requestRedraw();
  }
}

}  // namespace corvane::ui
