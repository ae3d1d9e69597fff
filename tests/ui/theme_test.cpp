/*
 * Checks the colours and measures of the application's styles against fixed tables. ApplyTheme
 * answers in two ways, returning a toolkit theme and rewriting the shared palette and
 * currentThemeStyle, so the tests that read those globals apply a style first. The remaining tests
 * cover the list of styles offered to the user, the colour pairs picked by index and the fallback
 * for the spacing unit.
 */
#include "ui/theme.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

// One expected style. The requested name and the applied one differ where a fallback is expected.
// Rows are filled by position, so the order of the colours here must match the order in the
// tables; two swapped colours would still compile.
struct StyleCase {
  std::string_view requested;
  std::string_view applied;
  Color text, textMuted, accent, accentHover, accentPressed, success;
  Color primaryBg, primaryHoverBg, primaryPressedBg, sidebarBg, ghostText;
  Color tabPillBorder, accentSoftBg, accentStrongText, neutralBadgeBg, neutralBadgeText;
};

constexpr Color hex(std::uint32_t v) {
  return Color::Hex(v);
}

// Kept apart from the table because it is also the expected result for names that match no style.
const StyleCase kGhostGreen{
    "ghost_green", "ghost_green", hex(0x111319), hex(0x6E6E73), hex(0x10B981), hex(0x059669),
    hex(0x047857), hex(0x10B981), hex(0x111319), hex(0x232733), hex(0x090A0D), hex(0xFBFBFD),
    hex(0x3A3A3C), hex(0x10B981), hex(0xECFDF5), hex(0x059669), hex(0xF4F4F5), hex(0x52525B)};

// Takes the case by value, so the shared constant stays as it is. The applied name is left alone,
// which is what makes the row expect a fallback.
StyleCase renamed(StyleCase c, std::string_view requested) {
  c.requested = requested;
  return c;
}

TEST(ApplyTheme, EachStyleSetsTheThemeAndThePaletteAndUnknownOnesFallBack) {
  // The last three rows request an empty name, an unknown one and a known one in other capitals.
  // The match is exact, so "Terminal_Cyan" gives the green style, not the cyan one.
  const StyleCase cases[] = {
      kGhostGreen,
      {"terminal_cyan", "terminal_cyan", hex(0x0F172A), hex(0x64748B), hex(0x0284C7), hex(0x0369A1),
       hex(0x075985), hex(0x0284C7), hex(0x0F172A), hex(0x1E293B), hex(0x020617), hex(0xF8FAFC),
       hex(0x334155), hex(0x0284C7), hex(0xE0F2FE), hex(0x0284C7), hex(0xF1F5F9), hex(0x475569)},
      {"graphite_gray", "graphite_gray", hex(0x18181B), hex(0x71717A), hex(0x0366D6), hex(0x0255B3),
       hex(0x02448F), hex(0x16A34A), hex(0x18181B), hex(0x27272A), hex(0x09090B), hex(0xF4F4F5),
       hex(0x52525B), hex(0xA1A1AA), hex(0xEFF6FF), hex(0x0366D6), hex(0xF4F4F5), hex(0x52525B)},
      renamed(kGhostGreen, ""),
      renamed(kGhostGreen, "dark"),
      renamed(kGhostGreen, "Terminal_Cyan"),
  };
  for (const auto& c : cases) {
    ApplyTheme("terminal_cyan");  // start elsewhere, so every field must really be rewritten
    toolkit::Theme t = ApplyTheme(c.requested);
    SCOPED_TRACE(std::string(c.requested));
    EXPECT_EQ(currentThemeStyle, c.applied);
    EXPECT_EQ(t.Text, c.text);
    EXPECT_EQ(t.TextMuted, c.textMuted);
    EXPECT_EQ(t.Accent, c.accent);
    EXPECT_EQ(palette.accentColor, c.accent);
    EXPECT_EQ(t.AccentHover, c.accentHover);
    EXPECT_EQ(t.AccentPressed, c.accentPressed);
    // Focus and selection are the accent made translucent: 0x8C is 140 of 255, about 55 percent,
    // and 0x33 is 51 of 255, or 20 percent.
    EXPECT_EQ(t.Focus, c.accent.WithAlpha(0x8C));
    EXPECT_EQ(t.Selection, c.accent.WithAlpha(0x33));
    EXPECT_EQ(t.Success, c.success);
    EXPECT_EQ(palette.primaryBg, c.primaryBg);
    EXPECT_EQ(palette.primaryHoverBg, c.primaryHoverBg);
    EXPECT_EQ(palette.primaryPressedBg, c.primaryPressedBg);
    EXPECT_EQ(palette.sidebarBg, c.sidebarBg);
    EXPECT_EQ(palette.ghostText, c.ghostText);
    // The palette's strong text has no column of its own; it must follow the theme's text colour.
    EXPECT_EQ(palette.strongText, c.text);
    EXPECT_EQ(palette.tabPillBorder, c.tabPillBorder);
    EXPECT_EQ(palette.accentSoftBg, c.accentSoftBg);
    EXPECT_EQ(palette.accentStrongText, c.accentStrongText);
    EXPECT_EQ(palette.neutralBadgeBg, c.neutralBadgeBg);
    EXPECT_EQ(palette.neutralBadgeText, c.neutralBadgeText);
  }
}

TEST(ApplyTheme, FixedFieldsAndPaletteEntriesAreTheSameInEveryStyle) {
  for (std::string_view style : {"ghost_green", "terminal_cyan", "graphite_gray"}) {
    toolkit::Theme t = ApplyTheme(style);
    SCOPED_TRACE(std::string(style));
    // Holds for each style, although the terminal's own background, checked below, is nearly
    // black.
    EXPECT_FALSE(t.Dark);
    EXPECT_EQ(t.Radius, 6);
    EXPECT_EQ(t.Spacing, 4);
    EXPECT_EQ(t.FontSize, 13);
    EXPECT_EQ(t.Background, hex(0xFFFFFF));
    EXPECT_EQ(t.Surface, hex(0xFFFFFF));
    EXPECT_EQ(t.SurfaceHover, hex(0xF4F4F5));
    EXPECT_EQ(t.SurfacePressed, hex(0xE4E4E7));
    EXPECT_EQ(t.Border, hex(0xE4E4E7));
    EXPECT_EQ(t.Danger, hex(0xDC2626));
    EXPECT_EQ(t.Warning, hex(0xD97706));
    EXPECT_EQ(t.AccentText, hex(0xFFFFFF));
    // Compared with the toolkit's light theme and not with a number, so the test still holds if
    // the toolkit changes its delay.
    EXPECT_EQ(t.TooltipDelay, toolkit::LightTheme().TooltipDelay);
    EXPECT_EQ(palette.controlBorder, hex(0xDCDFE4));
    EXPECT_EQ(palette.hoverBg, hex(0xE4E4E7));
    EXPECT_EQ(palette.pressedBg, hex(0xD4D4D8));
    EXPECT_EQ(palette.terminalBg, hex(0x18181B));
    EXPECT_EQ(palette.terminalSubtleText, hex(0x71717A));
  }
}

TEST(ThemeOptions, ListTheThreeStylesWithTheirSwatches) {
  ASSERT_EQ(themeOptions.size(), 3u);
  EXPECT_EQ(themeOptions[0].id, "ghost_green");
  EXPECT_EQ(themeOptions[0].name, "幽灵绿光");
  EXPECT_EQ(themeOptions[1].id, "terminal_cyan");
  EXPECT_EQ(themeOptions[2].id, "graphite_gray");
  // The same grey as this style's tab border, 0xA1A1AA, and not its accent, 0x0366D6. A swatch
  // filled from the accent would fail here.
  EXPECT_EQ(themeOptions[2].accent, hex(0xA1A1AA)) << "the swatch is grey though the style is blue";
  EXPECT_EQ(themeOptions[2].background, hex(0x18181B));
}

TEST(SessionTagColors, AColourIndexPicksItsPairModuloEight) {
  struct Case {
    int index;
    Color accent;
    Color soft;
  };
  // 9 leaves 1 and 15 leaves 7, the last pair. Negative numbers get the first pair: -8 divides
  // evenly, but -3 leaves -3 in C++, which cannot serve as an index, and it must not wrap round to
  // 5 either.
  for (Case c : {Case{0, hex(0x2563EB), hex(0xEFF6FF)}, Case{9, hex(0x059669), hex(0xECFDF5)},
                 Case{15, hex(0x0D9488), hex(0xF0FDFA)}, Case{-3, hex(0x2563EB), hex(0xEFF6FF)},
                 Case{-8, hex(0x2563EB), hex(0xEFF6FF)}}) {
    EXPECT_EQ(sessionTagColor(c.index).accent, c.accent) << c.index;
    EXPECT_EQ(sessionTagColor(c.index).soft, c.soft) << c.index;
  }
}

TEST(Spacing, ANonPositiveUnitCountsAsFour) {
  toolkit::Theme t;
  // 6 comes back unchanged, which shows that a given unit is really used; 4 alone could not tell
  // this from the fallback. Zero belongs to the fallback too.
  for (auto [given, used] : {std::pair{4.0f, 4.0f}, {6.0f, 6.0f}, {0.0f, 4.0f}, {-2.0f, 4.0f}}) {
    t.Spacing = given;
    EXPECT_EQ(spacing(t), used) << given;
  }
}

}  // namespace
}  // namespace corvane::ui
