/*
 * Holds the three colour styles and applies one of them to both places that views read, the
 * toolkit theme and the shared palette. ApplyTheme first resets the fixed theme fields and the
 * whole palette, then lays the style's colours on top, so nothing of an earlier style remains. The
 * palette changes at once, while the theme is returned by value and takes effect only where the
 * caller puts it.
 */
#include "ui/theme.h"

namespace corvane::ui {
namespace {

using toolkit::Theme;

// The colours one style applies, to the theme record and the palette.
struct StyleColors {
  // Has to equal the identifier of an entry in themeOptions; a style whose identifier matches
  // nothing here falls back to kGhostGreen.
  std::string_view id;
  Color text;
  Color textMuted;
  // Feeds both Theme::Accent and palette.accentColor and, with a lower alpha, the focus and
  // selection colours.
  Color accent;
  Color accentHover;
  Color accentPressed;
  Color success;
  Color primaryBg;
  Color primaryHoverBg;
  Color primaryPressedBg;
  Color sidebarBg;
  Color ghostText;
  Color strongText;
  Color tabPillBorder;
  Color accentSoftBg;
  Color accentStrongText;
  Color neutralBadgeBg;
  Color neutralBadgeText;
};

// The palette colours here repeat the initial values in Palette, which hold until the first
// ApplyTheme, so change both together.
constexpr StyleColors kGhostGreen{
    .id = "ghost_green",
    .text = Color::Hex(0x111319),
    .textMuted = Color::Hex(0x6E6E73),
    .accent = Color::Hex(0x10B981),
    .accentHover = Color::Hex(0x059669),
    .accentPressed = Color::Hex(0x047857),
    .success = Color::Hex(0x10B981),
    .primaryBg = Color::Hex(0x111319),
    .primaryHoverBg = Color::Hex(0x232733),
    .primaryPressedBg = Color::Hex(0x090A0D),
    .sidebarBg = Color::Hex(0xFBFBFD),
    .ghostText = Color::Hex(0x3A3A3C),
    .strongText = Color::Hex(0x111319),
    .tabPillBorder = Color::Hex(0x10B981),
    .accentSoftBg = Color::Hex(0xECFDF5),
    .accentStrongText = Color::Hex(0x059669),
    .neutralBadgeBg = Color::Hex(0xF4F4F5),
    .neutralBadgeText = Color::Hex(0x52525B),
};

constexpr StyleColors kTerminalCyan{
    .id = "terminal_cyan",
    .text = Color::Hex(0x0F172A),
    .textMuted = Color::Hex(0x64748B),
    .accent = Color::Hex(0x0284C7),
    .accentHover = Color::Hex(0x0369A1),
    .accentPressed = Color::Hex(0x075985),
    .success = Color::Hex(0x0284C7),
    .primaryBg = Color::Hex(0x0F172A),
    .primaryHoverBg = Color::Hex(0x1E293B),
    .primaryPressedBg = Color::Hex(0x020617),
    .sidebarBg = Color::Hex(0xF8FAFC),
    .ghostText = Color::Hex(0x334155),
    .strongText = Color::Hex(0x0F172A),
    .tabPillBorder = Color::Hex(0x0284C7),
    .accentSoftBg = Color::Hex(0xE0F2FE),
    .accentStrongText = Color::Hex(0x0284C7),
    .neutralBadgeBg = Color::Hex(0xF1F5F9),
    .neutralBadgeText = Color::Hex(0x475569),
};

// Unlike in the other two styles, success and the tab pill border have their own colours instead
// of the accent's.
constexpr StyleColors kGraphiteGray{
    .id = "graphite_gray",
    .text = Color::Hex(0x18181B),
    .textMuted = Color::Hex(0x71717A),
    .accent = Color::Hex(0x0366D6),
    .accentHover = Color::Hex(0x0255B3),
    .accentPressed = Color::Hex(0x02448F),
    .success = Color::Hex(0x16A34A),
    .primaryBg = Color::Hex(0x18181B),
    .primaryHoverBg = Color::Hex(0x27272A),
    .primaryPressedBg = Color::Hex(0x09090B),
    .sidebarBg = Color::Hex(0xF4F4F5),
    .ghostText = Color::Hex(0x52525B),
    .strongText = Color::Hex(0x18181B),
    .tabPillBorder = Color::Hex(0xA1A1AA),
    .accentSoftBg = Color::Hex(0xEFF6FF),
    .accentStrongText = Color::Hex(0x0366D6),
    .neutralBadgeBg = Color::Hex(0xF4F4F5),
    .neutralBadgeText = Color::Hex(0x52525B),
};

// Alpha out of 255: 0x8C is 140, about 55 percent, and 0x33 is 51, or 20 percent, so the selection
// is the fainter tint.
constexpr std::uint8_t kFocusAlpha = 0x8C;
constexpr std::uint8_t kSelectionAlpha = 0x33;

// The result refers to constants that live as long as the program, so a caller may keep the
// reference.
const StyleColors& colorsOf(std::string_view style) {
  if (style == kGraphiteGray.id) {
    return kGraphiteGray;
  }
  if (style == kTerminalCyan.id) {
    return kTerminalCyan;
  }
  return kGhostGreen;
}

// Sets what is the same in every style. Theme fields set neither here nor in applyStyle keep the
// values of the toolkit's light theme.
void setFixedFields(Theme& t) {
  t.Dark = false;
  t.Radius = 6;
  t.Spacing = 4;
  t.FontSize = 13;
  t.Background = Color::Hex(0xFFFFFF);
  t.Surface = Color::Hex(0xFFFFFF);
  t.SurfaceHover = Color::Hex(0xF4F4F5);
  t.SurfacePressed = Color::Hex(0xE4E4E7);
  t.Border = Color::Hex(0xE4E4E7);
  t.Danger = Color::Hex(0xDC2626);
  t.Warning = Color::Hex(0xD97706);
  t.AccentText = Color::Hex(0xFFFFFF);
}

// Copies every colour of the style; a colour added to StyleColors has no effect until it gets a
// line here.
void applyStyle(Theme& t, const StyleColors& c) {
  t.Text = c.text;
  t.TextMuted = c.textMuted;
  t.Accent = c.accent;
  t.AccentHover = c.accentHover;
  t.AccentPressed = c.accentPressed;
  t.Focus = c.accent.WithAlpha(kFocusAlpha);
  t.Selection = c.accent.WithAlpha(kSelectionAlpha);
  t.Success = c.success;

  palette.accentColor = c.accent;
  palette.primaryBg = c.primaryBg;
  palette.primaryHoverBg = c.primaryHoverBg;
  palette.primaryPressedBg = c.primaryPressedBg;
  palette.sidebarBg = c.sidebarBg;
  palette.ghostText = c.ghostText;
  palette.strongText = c.strongText;
  palette.tabPillBorder = c.tabPillBorder;
  palette.accentSoftBg = c.accentSoftBg;
  palette.accentStrongText = c.accentStrongText;
  palette.neutralBadgeBg = c.neutralBadgeBg;
  palette.neutralBadgeText = c.neutralBadgeText;
}

}  // namespace

Theme ApplyTheme(std::string_view style) {
  Theme theme = toolkit::LightTheme();
  setFixedFields(theme);
  // Has to come before applyStyle, since the reset would otherwise overwrite the chosen style with
  // the initial colours.
  palette = Palette{};  // the style-independent entries
  const StyleColors& colors = colorsOf(style);
  applyStyle(theme, colors);
  // Records the style actually applied and not the argument: after an unknown "blue" it reads
  // "ghost_green".
  currentThemeStyle = colors.id;
  return theme;
}

const SessionTagColor& sessionTagColor(int colorIndex) {
  // The cast keeps the remainder signed: 10 gives 2, and -3 gives -3, which the next line turns
  // into 0. With the unsigned size, -3 would wrap around and give 5.
  int index = colorIndex % static_cast<int>(sessionTagColors.size());
  return sessionTagColors[index < 0 ? 0 : index];
}

float spacing(const toolkit::Theme& theme) {
  return theme.Spacing > 0 ? theme.Spacing : 4;
}

}  // namespace corvane::ui
