#pragma once

#include <string_view>

#include "toolkit/frame.h"
#include "toolkit/icons.h"
#include "toolkit/layout.h"
#include "ui/theme.h"

namespace corvane::ui {

// How one button style looks; a hovered colour whose alpha is zero does not change on hover.
struct ButtonSpec {
  float height = 28;
  float paddingX = 12;
  float radius = 4;
  float fontSize = 12;
  bool bold = false;
  Color background{};
  Color hoverBackground{};
  Color pressedBackground{};
  Color text{};
  Color hoverText{};
  Color border{};
  Color hoverBorder{};
  float borderWidth = 0;
  float shadowStrength = 0;  // 0 to 1
};

enum class ButtonState { Normal, Hovered, Pressed };

// What a button draws in a state. Transparent colours and a zero width mean "not drawn".
struct ButtonLook {
  Color background;
  Color text;
  Color border;
  float borderWidth = 0;
  toolkit::Shadow shadow;
};

ButtonLook buttonLook(const ButtonSpec& spec, ButtonState state);

// What a caller may add to a button: its width, its share of spare space, its key, and whether
// it answers (a disabled button shows its text at half strength and ignores the pointer).
struct ButtonOptions {
  float width = toolkit::kAuto;
  float grow = 0;
  std::string_view key{};
  bool enabled = true;
};

// One button built in the current frame; ask the element whether it was clicked.
toolkit::Element styledButton(toolkit::Frame& f, std::string_view label, const ButtonSpec& spec,
                              const ButtonOptions& options = {});

// The main action of a dialog or toolbar.
toolkit::Element primaryButton(toolkit::Frame& f, std::string_view label,
                               const ButtonOptions& options = {});
toolkit::Element toolbarPrimaryButton(toolkit::Frame& f, std::string_view label,
                                      const ButtonOptions& options = {});
// The other actions.
toolkit::Element secondaryButton(toolkit::Frame& f, std::string_view label,
                                 const ButtonOptions& options = {});
toolkit::Element compactButton(toolkit::Frame& f, std::string_view label,
                               const ButtonOptions& options = {});
// Toolbar and list actions without chrome.
toolkit::Element ghostButton(toolkit::Frame& f, std::string_view label,
                             const ButtonOptions& options = {});
toolkit::Element compactGhostButton(toolkit::Frame& f, std::string_view label,
                                    const ButtonOptions& options = {});
// Controls on the dark work area.
toolkit::Element terminalPrimaryButton(toolkit::Frame& f, std::string_view label,
                                       const ButtonOptions& options = {});
toolkit::Element terminalSecondaryButton(toolkit::Frame& f, std::string_view label,
                                         const ButtonOptions& options = {});
toolkit::Element terminalGhostButton(toolkit::Frame& f, std::string_view label,
                                     const ButtonOptions& options = {});

// A 24-unit square holding a 13-unit icon in the ghost text colour, the theme's text colour and
// a hover background while hovered; the tooltip names what it does.
toolkit::Element iconButton(toolkit::Frame& f, const toolkit::Theme& t, const toolkit::Icon& icon,
                            std::string_view tooltip, std::string_view key = {});

// The specs behind the nine styles, read from the palette as it is now.
ButtonSpec primaryButtonSpec();
ButtonSpec toolbarPrimaryButtonSpec();
ButtonSpec secondaryButtonSpec();
ButtonSpec ghostButtonSpec();
ButtonSpec compactButtonSpec();
ButtonSpec compactGhostButtonSpec();
ButtonSpec terminalPrimaryButtonSpec();
ButtonSpec terminalSecondaryButtonSpec();
ButtonSpec terminalGhostButtonSpec();

}  // namespace corvane::ui
