/*
 * Runs a terminal's text search from state kept in `view.search`, and draws its bar as a separate
 * ImGui window over the terminal. Editing the query or toggling case only changes that state;
 * UpdateTerminalSearch notices the difference from what was last searched and replaces the
 * matches. Matches run from oldest to newest, so stepping to an older one lowers the index.
 * Stepping updates first, so that its index belongs to the current list.
 */
#include "toolkit/terminal/search_bar.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "toolkit/frame_state.h"
#include "toolkit/imgui_convert.h"
#include "toolkit/input.h"
#include "toolkit/layer_px.h"
#include "toolkit/layout.h"
#include "toolkit/text.h"
#include "toolkit/widgets.h"

namespace corvane::toolkit {
namespace {

// The position is set each frame and the layer's box paints the surface, so ImGui needs to do
// neither. Nothing is saved because the window's name comes from an address.
constexpr ImGuiWindowFlags kBarFlags = ImGuiWindowFlags_NoDecoration |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                                       ImGuiWindowFlags_NoBackground;
constexpr float kMargin = 8;
constexpr float kFieldWidth = 200;
constexpr float kHeight = 28;
constexpr double kResearchSeconds = 0.25;

// The query stays for the next opening. Clearing `foundQuery` makes a kept query count as new
// then, so it is searched at once and starts from the newest match.
void closeSearch(terminal::View& view) {
  view.search.open = false;
  view.search.matches.clear();
  view.search.current = -1;
  view.search.foundQuery.clear();
  view.focused = true;
}

// Enter, Shift+Enter and Esc while the field has the keyboard.
void handleBarKeys(Frame& f, terminal::View& view) {
  for (KeyStroke& stroke : f.State().strokes) {
    // Strokes that carry text are left for the field.
    if (stroke.taken || !stroke.text.empty()) {
      continue;
    }
    const bool enter = stroke.key == Key::Enter || stroke.key == Key::KeypadEnter;
    if (enter && (stroke.mods & ~ModShift) == 0) {
      StepTerminalSearch(f, view, (stroke.mods & ModShift) == 0);
      stroke.taken = true;
      view.search.focusField = true;  // Enter ends the field's editing; the bar keeps the keys
    } else if (stroke.key == Key::Escape && stroke.mods == ModNone) {
      closeSearch(view);
      stroke.taken = true;
      return;
    }
  }
}

Element barButton(Frame& f, std::string_view label, bool on, std::string_view key) {
  const Theme& t = f.CurrentTheme();
  Style s;
  s.height = kHeight - 6;
  s.padding = Edges::Symmetric(0, 6);
  s.align = Align::Center;
  s.radius = 4;
  s.clickable = true;
  s.key = key;
  s.background = on ? t.SurfacePressed : kTransparent;
  s.hoverBackground = t.SurfaceHover;
  return Row(f, s, [&](const Element&) { Text(f, label, {.size = 12}); });
}

std::string countText(const terminal::Search& search) {
  if (search.query.empty()) {
    return {};
  }
  if (search.matches.empty()) {
    return "无结果";
  }
  char text[32];
  std::snprintf(text, sizeof text, "%d/%zu", search.current + 1, search.matches.size());
  return text;
}

void barContent(Frame& f, terminal::View& view) {
  terminal::Search& search = view.search;
  // Uses the focus recorded in the previous frame, so that Enter and Esc are handled before the
  // field is built. Esc may close the search here, and the rest of the bar is then skipped.
  if (search.fieldFocused) {
    handleBarKeys(f, view);
    if (!search.open) {
      return;
    }
  }
  InputResult field = TextInput(f, search.query,
                                {.placeholder = "查找",
                                 .width = kFieldWidth,
                                 .height = kHeight - 4,
                                 .fontSize = 12,
                                 .takeFocus = search.focusField,
                                 .key = "terminal-search-field"});
  // A focus request counts as focus already, so keys in the next frame reach the bar even if the
  // field does not report focus yet. The request is then cleared, having served once.
  search.fieldFocused = field.focused || search.focusField;
  search.focusField = false;
  Text(f, countText(search), {.size = 11, .color = f.CurrentTheme().TextMuted});
  if (barButton(f, "区分大小写", search.matchCase, "terminal-search-case").Clicked) {
    search.matchCase = !search.matchCase;
  }
  if (barButton(f, "上一个", false, "terminal-search-older").Clicked) {
    StepTerminalSearch(f, view, true);
  }
  if (barButton(f, "下一个", false, "terminal-search-newer").Clicked) {
    StepTerminalSearch(f, view, false);
  }
  if (barButton(f, "×", false, "terminal-search-close").Clicked) {
    closeSearch(view);
  }
}

}  // namespace

void OpenTerminalSearch(terminal::View& view) {
  view.search.open = true;
  view.search.focusField = true;
}

void UpdateTerminalSearch(Frame& f, terminal::View& view) {
  terminal::Search& search = view.search;
  if (!search.open) {
    return;
  }
  // Read before the search: output arriving in between leaves an older number stored, and a later
  // call searches again.
  const std::uint64_t generation = view.ContentGeneration();
  const bool newQuery =
      search.query != search.foundQuery || search.matchCase != search.foundMatchCase;
  if (!newQuery && generation == search.foundGeneration) {
    return;
  }
  // A search walks the whole history under the view's lock, which the reader needs too: while
  // output keeps coming the matches follow it a few times a second, not every frame.
  const double since = f.Now() - search.foundAt;
  if (!newQuery && since < kResearchSeconds) {
    // Without this the last output before a quiet spell could stay unsearched. At 0.1 s since the
    // last search, it asks for a frame in 0.15 s.
    f.RequestFrameAfter(kResearchSeconds - since);
    return;
  }
  search.foundAt = f.Now();
  // Copied out, since the list it points into is about to be replaced.
  std::optional<terminal::Span> shown;
  if (search.current >= 0 && search.current < static_cast<int>(search.matches.size())) {
    shown = search.matches[static_cast<size_t>(search.current)];
  }
  search.matches = view.Find(search.query, search.matchCase);
  search.foundQuery = search.query;
  search.foundMatchCase = search.matchCase;
  search.foundGeneration = generation;
  const int count = static_cast<int>(search.matches.size());
  if (newQuery || !shown) {
    // A new query starts from the newest match, where the user is.
    search.current = count - 1;
    if (count > 0) {
      view.ScrollToShow(search.matches.back().from.line);
    }
    return;
  }
  auto same = std::find(search.matches.begin(), search.matches.end(), *shown);
  // The selection follows its match when that is still found. Otherwise the index is kept within
  // the list: 4 becomes 2 with three matches left, and -1 with none. The view is not scrolled, so
  // new output does not pull the user away.
  search.current = same != search.matches.end() ? static_cast<int>(same - search.matches.begin())
                                                : std::min(search.current, count - 1);
}

void StepTerminalSearch(Frame& f, terminal::View& view, bool older) {
  UpdateTerminalSearch(f, view);
  terminal::Search& search = view.search;
  const int count = static_cast<int>(search.matches.size());
  if (count == 0) {
    return;
  }
  // Adding `count` keeps the dividend from going negative, as % would keep the sign. With five
  // matches, older from 0 gives 4 % 5 = 4, and newer from 4 gives 10 % 5 = 0.
  search.current =
      ((search.current < 0 ? count : search.current) + (older ? -1 : 1) + count) % count;
  view.ScrollToShow(search.matches[static_cast<size_t>(search.current)].from.line);
}

// Does not check `search.open`; showing the bar only while it is open is up to the caller.
void TerminalSearchBar(Frame& f, terminal::View& view, Rect terminal) {
  FrameState& st = f.State();
  // Seeded with the view's address, so each terminal's bar has its own window and layer size.
  const ElementId layer = ImHashStr("terminal-search", 0,
                                    static_cast<ImGuiID>(reinterpret_cast<std::uintptr_t>(&view)));
  char name[40];
  std::snprintf(name, sizeof name, "##terminal-search%08x", layer);
  const Vec2 size = LayerSize(st, layer);
  const float right = terminal.max.x - kMargin * st.scale;
  // In a terminal narrower than the bar the left edge wins: with x from 0 to 300, scale 1 and a
  // bar 400 wide, 292 - 400 = -108 is raised to 0.
  ImGui::SetNextWindowPos(
      {std::max(terminal.min.x, right - size.x), terminal.min.y + kMargin * st.scale});
  ImGui::SetNextWindowSize(ToIm(size));
  ImGui::Begin(name, nullptr, kBarFlags);
  // Repeated each frame, because focusing another window can raise it above the bar.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  const Theme& t = st.theme;
  Style box;
  box.padding = Edges::Symmetric(2, 6);
  box.gap = 4;
  box.align = Align::Center;
  box.background = t.Surface;
  box.border = t.Border;
  box.borderWidth = 1;
  box.radius = t.Radius;
  box.shadow = {Color::Hex(0x000000, 0x1F), {0, 4}, 12, 0};
  LayerContent(f, layer, box, [&](const Element&) {
    Row(f, {.gap = 4, .align = Align::Center}, [&](const Element&) { barContent(f, view); });
  });
  ImGui::End();
}

}  // namespace corvane::toolkit
