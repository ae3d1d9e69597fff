#pragma once

#include <string_view>

#include "toolkit/frame.h"
#include "toolkit/layout.h"

namespace corvane::toolkit {

struct Icon;

// A menu that opens at the pointer when the element is right-clicked.
void ContextMenu(Frame& f, const Element& element, Body items);
// A menu that opens below the element when it is clicked.
void ClickMenu(Frame& f, const Element& element, Body items);

struct MenuItemStyle {
  bool danger = false;  // drawn in the theme's Danger colour
  bool enabled = true;
  const Icon* icon = nullptr;
  std::string_view key{};
  std::string_view shortcut{};  // the chord that does the same, shown at the right
};

// One entry of an open menu; true when chosen, which also closes the menu.
bool MenuItem(Frame& f, std::string_view label, const MenuItemStyle& style = {});
void MenuSeparator(Frame& f);

}  // namespace corvane::toolkit
