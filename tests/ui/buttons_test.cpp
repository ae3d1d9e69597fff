/*
 * Checks the button styles at two levels: the values buttonLook derives from a spec and a state,
 * and the pixels styledButton paints from them. Specs take their colours from the global palette,
 * so each test applies the theme it needs before asking for one, and those that switch to the cyan
 * style put ghost_green back at the end. The drawn tests share a fixture that shows one button and
 * remembers its bounds.
 */
#include "ui/buttons.h"

#include <gtest/gtest.h>

#include "toolkit/frame_driver.h"
#include "toolkit/layout.h"

namespace corvane::ui {
namespace {

using toolkit::Color;

TEST(ButtonLook, ShadowAlphaIsTheStrengthOfEachStyleIn255ths) {
  ApplyTheme("ghost_green");
  struct Case {
    const char* style;
    ButtonSpec spec;
    int alpha;
  };
  // Alpha is the shadow's opacity out of 255, so 26 is about a tenth. The ghost kinds have 0 and
  // cast no shadow.
  const Case cases[] = {
      {"primary", primaryButtonSpec(), 26},
      {"toolbarPrimary", toolbarPrimaryButtonSpec(), 20},
      {"secondary", secondaryButtonSpec(), 13},
      {"compact", compactButtonSpec(), 13},
      {"terminalPrimary", terminalPrimaryButtonSpec(), 36},
      {"terminalSecondary", terminalSecondaryButtonSpec(), 31},
      {"ghost", ghostButtonSpec(), 0},
      {"compactGhost", compactGhostButtonSpec(), 0},
      {"terminalGhost", terminalGhostButtonSpec(), 0},
  };
  for (const auto& c : cases) {
    // Hovering must leave the shadow as it was; the pressed state, which removes it, is checked
    // after this loop.
    for (ButtonState state : {ButtonState::Normal, ButtonState::Hovered}) {
      toolkit::Shadow shadow = buttonLook(c.spec, state).shadow;
      EXPECT_EQ(shadow.color, Color::Hex(0x000000, static_cast<std::uint8_t>(c.alpha))) << c.style;
      // Offset and blur matter only where a shadow is visible, so the ghost kinds are not held to
      // them.
      if (c.alpha > 0) {
        EXPECT_EQ(shadow.offset, (toolkit::Vec2{0, 1})) << c.style;
        EXPECT_EQ(shadow.blur, 2) << c.style;
      }
    }
    EXPECT_TRUE(buttonLook(c.spec, ButtonState::Pressed).shadow.color.IsTransparent()) << c.style;
  }
}

TEST(ButtonLook, ColoursFollowTheStateAndUnsetHoverColoursKeepTheNormalOne) {
  ApplyTheme("ghost_green");
  ButtonLook ghost = buttonLook(ghostButtonSpec(), ButtonState::Normal);
  EXPECT_TRUE(ghost.background.IsTransparent());
  EXPECT_EQ(ghost.text, palette.ghostText);
  // A ghost button does set hover colours, so both background and text change here, unlike the
  // secondary button below, whose text stays the same.
  ButtonLook ghostHover = buttonLook(ghostButtonSpec(), ButtonState::Hovered);
  EXPECT_EQ(ghostHover.background, palette.hoverBg);
  EXPECT_EQ(ghostHover.text, palette.strongText);
  EXPECT_EQ(buttonLook(ghostButtonSpec(), ButtonState::Pressed).background, palette.pressedBg);

  ButtonLook secondary = buttonLook(secondaryButtonSpec(), ButtonState::Normal);
  EXPECT_EQ(secondary.border, palette.controlBorder);
  EXPECT_EQ(secondary.borderWidth, 1);
  ButtonLook secondaryPressed = buttonLook(secondaryButtonSpec(), ButtonState::Pressed);
  // Pressing uses the hover border colour, while the background has a pressed shade of its own.
  EXPECT_EQ(secondaryPressed.border, palette.controlBorderHover);
  EXPECT_EQ(secondaryPressed.text, palette.strongText) << "no hover text colour: unchanged";
  EXPECT_EQ(secondaryPressed.background, Color::Hex(0xEFEFF2));

  ButtonLook primary = buttonLook(primaryButtonSpec(), ButtonState::Hovered);
  EXPECT_EQ(primary.borderWidth, 0) << "no border is drawn";
  EXPECT_EQ(primary.text, Color::Hex(0xFFFFFF));
}

// The spec functions have to read the palette at each call. The same function gives another
// background after the theme changes, which a spec stored once at startup could not do.
TEST(ButtonSpecs, ReadThePaletteOfTheStyleInUse) {
  ApplyTheme("terminal_cyan");
  EXPECT_EQ(primaryButtonSpec().background, Color::Hex(0x0F172A));
  EXPECT_EQ(primaryButtonSpec().hoverBackground, Color::Hex(0x1E293B));
  EXPECT_EQ(secondaryButtonSpec().text, Color::Hex(0x0F172A));
  ApplyTheme("ghost_green");
  EXPECT_EQ(primaryButtonSpec().background, Color::Hex(0x111319));
}

// Draws one button of each kind and looks at what the frame painted.
class DrawnButton : public ::testing::Test {
 protected:
  // Takes the spec function rather than a finished spec, and the closure calls it in each frame,
  // so the button is drawn with the palette of that moment.
  void Show(ButtonSpec (*spec)()) {
    driver.SetContent([spec](toolkit::Frame& f) {
      toolkit::Column(f, {.padding = toolkit::Edges::All(20)}, [&](const toolkit::Element&) {
        styledButton(f, "确定", spec(), {.key = "button"});
      });
    });
    driver.Step();
    // The button has a place only after a frame has laid it out, so the bounds are read after the
    // step.
    bounds = driver.Find("button").value();
  }
  bool Paints(Color c) { return driver.Paints(bounds, c); }

  toolkit::FrameDriver driver{{300, 200}};
  toolkit::Rect bounds;
};

TEST_F(DrawnButton, APrimaryButtonOfTheCyanStyleDrawsItsColoursAsThePointerMoves) {
  ApplyTheme("terminal_cyan");
  Show(primaryButtonSpec);
  EXPECT_TRUE(Paints(Color::Hex(0x0F172A)));
  driver.MoveMouse(bounds.Center());
  EXPECT_TRUE(Paints(Color::Hex(0x1E293B)));
  // The normal colour must be gone, which shows that the hover colour replaces it and is not just
  // painted somewhere else as well.
  EXPECT_FALSE(Paints(Color::Hex(0x0F172A)));
  ApplyTheme("ghost_green");
}

TEST_F(DrawnButton, AGhostButtonDrawsNoBackgroundUntilHovered) {
  ApplyTheme("ghost_green");
  Show(ghostButtonSpec);
  EXPECT_FALSE(Paints(palette.hoverBg));
  driver.MoveMouse(bounds.Center());
  EXPECT_TRUE(Paints(palette.hoverBg));
}

TEST_F(DrawnButton, ASecondaryButtonKeepsItsShadowWhenHoveredAndLosesItWhilePressed) {
  ApplyTheme("ghost_green");
  Show(secondaryButtonSpec);
  // A strip two pixels high just under the button, outside its own background. The shadow reaches
  // it through its offset of 1 and blur of 2.
  const toolkit::Rect below{{bounds.min.x, bounds.max.y}, {bounds.max.x, bounds.max.y + 2}};
  auto shadowShows = [&] {
    // Blur thins the shadow towards its edge, so the strip may hold black at less than the full
    // strength. Any alpha from 1 up to the secondary button's 13 counts as shadow.
    for (int a = 1; a <= 13; ++a) {
      if (driver.Paints(below, Color::Hex(0x000000, static_cast<std::uint8_t>(a)))) {
        return true;
      }
    }
    return false;
  };
  driver.MoveMouse(bounds.Center());
  EXPECT_TRUE(shadowShows());
  // The press lasts until ReleaseMouse. The pointer never leaves the button, so the release
  // returns it to the hovered state and the shadow comes back.
  driver.HoldMouse(bounds.Center());
  EXPECT_FALSE(shadowShows());
  EXPECT_TRUE(Paints(Color::Hex(0xEFEFF2)));
  driver.ReleaseMouse();
  EXPECT_TRUE(shadowShows());
}

}  // namespace
}  // namespace corvane::ui
