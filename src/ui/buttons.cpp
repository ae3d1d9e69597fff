/*
 * Draws the window's buttons from specs, which hold sizes and the colours for each state. A named
 * button builds its spec and hands it to styledButton, which lays out a row, works out the state
 * from the pointer and the enabled option, and has buttonLook turn spec and state into the colours
 * it paints. Variants start from another spec and change sizes or shadow, so a colour changed in
 * the base spec reaches them too. iconButton takes its own path, with no spec and no disabled
 * state.
 */
#include "ui/buttons.h"

#include <algorithm>
#include <cmath>

#include "toolkit/painter.h"
#include "toolkit/text.h"
#include "toolkit/tooltip.h"

namespace corvane::ui {
namespace {

using toolkit::kTransparent;

// A transparent hovered colour counts as none given: the normal one stays, so text or border
// doesn't vanish under the pointer.
Color pick(Color normal, Color hovered, bool useHovered) {
  return useHovered && !hovered.IsTransparent() ? hovered : normal;
}

}  // namespace

// Works only from its arguments and draws nothing. Hovered and pressed differ in background and
// shadow but share the hover text and border, as both count as active.
ButtonLook buttonLook(const ButtonSpec& spec, ButtonState state) {
  const bool active = state != ButtonState::Normal;
  ButtonLook look;
  // Backgrounds bypass pick, so a transparent hover or pressed background is used as it is and
  // does not fall back to the normal one.
  look.background = state == ButtonState::Pressed   ? spec.pressedBackground
                    : state == ButtonState::Hovered ? spec.hoverBackground
                                                    : spec.background;
  look.text = pick(spec.text, spec.hoverText, active);
  Color border = pick(spec.border, spec.hoverBorder, active);
  // The look gets a border only when it has both a width and a visible colour; otherwise both
  // fields keep their defaults.
  if (spec.borderWidth > 0 && !border.IsTransparent()) {
    look.border = border;
    look.borderWidth = spec.borderWidth;
  }
  // A pressed button loses its shadow, which makes it look pushed in. The strength is a share of
  // full opacity: 0.05 gives 12.75, rounded to alpha 13. The clamp keeps strengths outside 0 to 1
  // from wrapping in the 8-bit alpha; its bounds are long because lround returns long.
  if (state != ButtonState::Pressed && spec.shadowStrength > 0) {
    auto alpha =
        static_cast<std::uint8_t>(std::clamp(std::lround(spec.shadowStrength * 255), 0L, 255L));
    look.shadow = {Color::Hex(0x000000, alpha), {0, 1}, 2, 0};
  }
  return look;
}

toolkit::Element styledButton(toolkit::Frame& f, std::string_view label, const ButtonSpec& spec,
                              const ButtonOptions& options) {
  toolkit::Style box;
  box.height = spec.height;
  box.width = options.width;
  box.grow = options.grow;
  box.padding = toolkit::Edges::Symmetric(0, spec.paddingX);
  box.radius = spec.radius;
  box.align = toolkit::Align::Center;
  box.justify = toolkit::Justify::Center;
  box.clickable = options.enabled;
  box.cursor = options.enabled ? toolkit::Cursor::Hand : toolkit::Cursor::Arrow;
  box.key = options.key;
  // Hover and press are known only for the row's element, so the look is chosen inside this
  // callback, and the painting comes before the label so that the label lies on top.
  return toolkit::Row(f, box, [&](const toolkit::Element& self) {
    // Disabled is tested first, so a disabled button never lights up under the pointer; pressed
    // comes before hovered because a held button is usually both.
    ButtonState state = !options.enabled ? ButtonState::Normal
                        : self.Pressed   ? ButtonState::Pressed
                        : self.Hovered   ? ButtonState::Hovered
                                         : ButtonState::Normal;
    ButtonLook look = buttonLook(spec, state);
    // Only the label fades, to half its own alpha (255 becomes 127); fill, border and shadow stay
    // as in the normal state.
    if (!options.enabled) {
      look.text = look.text.WithAlpha(look.text.a / 2);
    }
    toolkit::Painter paint(f);
    // Painted from back to front: the fill covers the shadow's middle, and the border goes over
    // the fill's edge.
    paint.DropShadow(self.Bounds, spec.radius, look.shadow);
    paint.FillRect(self.Bounds, look.background, spec.radius);
    paint.StrokeRect(self.Bounds, look.border, spec.radius, look.borderWidth);
    toolkit::Text(f, label, {.size = spec.fontSize, .bold = spec.bold, .color = look.text});
  });
}

ButtonSpec primaryButtonSpec() {
  return {.height = 28,
          .paddingX = 12,
          .fontSize = 12,
          .bold = true,
          .background = palette.primaryBg,
          .hoverBackground = palette.primaryHoverBg,
          .pressedBackground = palette.primaryPressedBg,
          .text = Color::Hex(0xFFFFFF),
          .shadowStrength = 0.10f};
}

// Colours and bold text come from the primary spec; the lighter shadow works out at alpha 20
// instead of 26.
ButtonSpec toolbarPrimaryButtonSpec() {
  ButtonSpec spec = primaryButtonSpec();
  spec.height = 26;
  spec.paddingX = 11;
  spec.shadowStrength = 0.08f;
  return spec;
}

// A pressed button keeps controlBorderHover, since buttonLook uses the hover border for both
// active states.
ButtonSpec secondaryButtonSpec() {
  return {.height = 28,
          .paddingX = 12,
          .fontSize = 12,
          .background = Color::Hex(0xFFFFFF),
          .hoverBackground = Color::Hex(0xF7F8FA),
          .pressedBackground = Color::Hex(0xEFEFF2),
          .text = palette.strongText,
          .border = palette.controlBorder,
          .hoverBorder = palette.controlBorderHover,
          .borderWidth = 1,
          .shadowStrength = 0.05f};
}

// Background, border and shadow are left at ButtonSpec's defaults; the fills given here are for
// hover and press.
ButtonSpec ghostButtonSpec() {
  return {.height = 28,
          .paddingX = 9,
          .fontSize = 12,
          .hoverBackground = palette.hoverBg,
          .pressedBackground = palette.pressedBg,
          .text = palette.ghostText,
          .hoverText = palette.strongText};
}

ButtonSpec compactButtonSpec() {
  ButtonSpec spec = secondaryButtonSpec();
  spec.height = 22;
  spec.paddingX = 8;
  spec.fontSize = 11;
  return spec;
}

ButtonSpec compactGhostButtonSpec() {
  ButtonSpec spec = ghostButtonSpec();
  spec.height = 22;
  spec.paddingX = 8;
  spec.fontSize = 11;
  return spec;
}

ButtonSpec terminalPrimaryButtonSpec() {
  return {.height = 28,
          .paddingX = 12,
          .fontSize = 12,
          .bold = true,
          .background = Color::Hex(0xF4F4F5),
          .hoverBackground = Color::Hex(0xE4E4E7),
          .pressedBackground = Color::Hex(0xD4D4D8),
          .text = Color::Hex(0x111319),
          .shadowStrength = 0.14f};
}

// Hovering lightens the fill and pressing takes it below its resting shade, so the two stay
// distinct on a dark ground.
ButtonSpec terminalSecondaryButtonSpec() {
  return {.height = 28,
          .paddingX = 11,
          .fontSize = 12,
          .background = Color::Hex(0x27272A),
          .hoverBackground = Color::Hex(0x323238),
          .pressedBackground = Color::Hex(0x1F1F23),
          .text = Color::Hex(0xE4E4E7),
          .hoverText = Color::Hex(0xFFFFFF),
          .border = palette.terminalBorder,
          .hoverBorder = Color::Hex(0x52525B),
          .borderWidth = 1,
          .shadowStrength = 0.12f};
}

ButtonSpec terminalGhostButtonSpec() {
  return {.height = 28,
          .paddingX = 10,
          .fontSize = 12,
          .hoverBackground = Color::Hex(0x27272A),
          .pressedBackground = Color::Hex(0x323238),
          .text = palette.terminalMutedText,
          .hoverText = Color::Hex(0xF4F4F5)};
}

// The spec is built anew on each call, here and in the wrappers below, so palette colours are read
// as they stand when the button is built.
toolkit::Element primaryButton(toolkit::Frame& f, std::string_view label,
                               const ButtonOptions& options) {
  return styledButton(f, label, primaryButtonSpec(), options);
}

toolkit::Element toolbarPrimaryButton(toolkit::Frame& f, std::string_view label,
                                      const ButtonOptions& options) {
  return styledButton(f, label, toolbarPrimaryButtonSpec(), options);
}

toolkit::Element secondaryButton(toolkit::Frame& f, std::string_view label,
                                 const ButtonOptions& options) {
  return styledButton(f, label, secondaryButtonSpec(), options);
}

toolkit::Element ghostButton(toolkit::Frame& f, std::string_view label,
                             const ButtonOptions& options) {
  return styledButton(f, label, ghostButtonSpec(), options);
}

toolkit::Element compactButton(toolkit::Frame& f, std::string_view label,
                               const ButtonOptions& options) {
  return styledButton(f, label, compactButtonSpec(), options);
}

toolkit::Element compactGhostButton(toolkit::Frame& f, std::string_view label,
                                    const ButtonOptions& options) {
  return styledButton(f, label, compactGhostButtonSpec(), options);
}

toolkit::Element terminalPrimaryButton(toolkit::Frame& f, std::string_view label,
                                       const ButtonOptions& options) {
  return styledButton(f, label, terminalPrimaryButtonSpec(), options);
}

toolkit::Element terminalSecondaryButton(toolkit::Frame& f, std::string_view label,
                                         const ButtonOptions& options) {
  return styledButton(f, label, terminalSecondaryButtonSpec(), options);
}

toolkit::Element terminalGhostButton(toolkit::Frame& f, std::string_view label,
                                     const ButtonOptions& options) {
  return styledButton(f, label, terminalGhostButtonSpec(), options);
}

// The row itself paints the hover background, while the callback only picks the icon's colour. The
// 13-unit icon centred in the 24-unit square leaves 5.5 on each side.
toolkit::Element iconButton(toolkit::Frame& f, const toolkit::Theme& t, const toolkit::Icon& icon,
                            std::string_view tooltip, std::string_view key) {
  toolkit::Style box;
  box.key = key;
  box.width = 24;
  box.height = 24;
  box.radius = t.Radius - 2;
  box.align = toolkit::Align::Center;
  box.justify = toolkit::Justify::Center;
  box.hoverBackground = palette.hoverBg;
  box.clickable = true;
  toolkit::Element el = toolkit::Row(f, box, [&](const toolkit::Element& self) {
    toolkit::IconView(f, icon, {13, 13}, self.Hovered ? t.Text : palette.ghostText);
  });
  // The tooltip is tied to the finished element, so it has to come after the row.
  toolkit::Tooltip(f, el, tooltip);
  return el;
}

}  // namespace corvane::ui
