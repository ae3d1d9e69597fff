#pragma once

#include <array>
#include <string>
#include <string_view>

#include "toolkit/color.h"
#include "toolkit/theme.h"

namespace corvane::ui {

using toolkit::Color;

// Named colours beside the theme record that views read directly. ApplyTheme rewrites them;
// they start at the "ghost_green" values. UI thread only.
struct Palette {
  // By style.
  Color accentColor = Color::Hex(0x10B981);
  Color primaryBg = Color::Hex(0x111319);
  Color primaryHoverBg = Color::Hex(0x232733);
  Color primaryPressedBg = Color::Hex(0x090A0D);
  Color sidebarBg = Color::Hex(0xFBFBFD);
  Color ghostText = Color::Hex(0x3A3A3C);
  Color strongText = Color::Hex(0x111319);
  Color tabPillBorder = Color::Hex(0x10B981);
  Color accentSoftBg = Color::Hex(0xECFDF5);
  Color accentStrongText = Color::Hex(0x059669);
  Color neutralBadgeBg = Color::Hex(0xF4F4F5);
  Color neutralBadgeText = Color::Hex(0x52525B);
  // The same in every style.
  Color controlBorder = Color::Hex(0xDCDFE4);
  Color controlBorderHover = Color::Hex(0xC7CCD4);
  Color dividerColor = Color::Hex(0xE4E4E7);
  Color hoverBg = Color::Hex(0xE4E4E7);
  Color pressedBg = Color::Hex(0xD4D4D8);
  Color paneTabBg = Color::Hex(0xFAFAFA);
  Color tabBarBg = Color::Hex(0xE4E4E7);
  Color idleTabBg = Color::Hex(0xF4F4F5);
  Color hoveredTabBg = Color::Hex(0xD4D4D8);
  Color successSoftBg = Color::Hex(0xDCFCE7);
  Color successText = Color::Hex(0x15803D);
  Color warningSoftBg = Color::Hex(0xFEF3C7);
  Color warningText = Color::Hex(0xB45309);
  Color terminalBg = Color::Hex(0x18181B);
  Color terminalBorder = Color::Hex(0x3F3F46);
  Color terminalMutedText = Color::Hex(0xA1A1AA);
  Color terminalSubtleText = Color::Hex(0x71717A);
};

inline Palette palette;
// The identifier of the style ApplyTheme applied last.
inline std::string currentThemeStyle = "ghost_green";

// One entry of the style list in the settings dialog; accent and background are its swatch.
struct ThemeOption {
  std::string_view id;
  std::string_view name;
  std::string_view description;
  Color accent;
  Color background;
};

inline constexpr std::array<ThemeOption, 3> themeOptions{{
    {"ghost_green", "幽灵绿光", "黑白极简 · 提示符翠绿点睛 (与 Logo 呼应)", Color::Hex(0x10B981),
     Color::Hex(0x111319)},
    {"terminal_cyan", "电光青蓝", "石墨黑底 · 极客终端电光青", Color::Hex(0x0284C7),
     Color::Hex(0x0F172A)},
    {"graphite_gray", "石墨灰", "经典中性灰阶 · 石墨黑主色与克制焦点蓝", Color::Hex(0xA1A1AA),
     Color::Hex(0x18181B)},
}};

// The theme of a style: the toolkit's light theme with the program's look. Rewrites the
// palette and currentThemeStyle; an unknown or empty identifier gives "ghost_green".
toolkit::Theme ApplyTheme(std::string_view style);

// The colours that tell sessions apart: an accent and its soft background.
struct SessionTagColor {
  Color accent;
  Color soft;
};

inline constexpr std::array<SessionTagColor, 8> sessionTagColors{{
    {Color::Hex(0x2563EB), Color::Hex(0xEFF6FF)},
    {Color::Hex(0x059669), Color::Hex(0xECFDF5)},
    {Color::Hex(0x7C3AED), Color::Hex(0xF5F3FF)},
    {Color::Hex(0xD97706), Color::Hex(0xFFFBEB)},
    {Color::Hex(0xE11D48), Color::Hex(0xFFF1F2)},
    {Color::Hex(0x0891B2), Color::Hex(0xECFEFF)},
    {Color::Hex(0x4F46E5), Color::Hex(0xEEF2FF)},
    {Color::Hex(0x0D9488), Color::Hex(0xF0FDFA)},
}};

// The pair of a session's colour index, modulo 8; a negative remainder picks the first pair.
const SessionTagColor& sessionTagColor(int colorIndex);

// The theme's spacing unit; a value that is not positive counts as 4.
float spacing(const toolkit::Theme& theme);

}  // namespace corvane::ui
