/*
 * Supplies the editor's colours: two fixed sets, one light and one dark, and the lookup from a
 * token's kind to its colour in the chosen set. Both sets fill the same fields, so a new colour
 * belongs in each of them.
 */
#include "toolkit/editor/palette.h"

namespace corvane::toolkit::editor {

// Normal leaves the switch and gets the plain text colour, as would a value outside the enum. With
// no default case, compilers can warn when a new TokenKind is not handled.
Color Palette::For(TokenKind kind) const {
  switch (kind) {
    case TokenKind::Keyword:
      return keyword;
    case TokenKind::Type:
      return type;
    case TokenKind::String:
      return string;
    case TokenKind::Comment:
      return comment;
    case TokenKind::Number:
      return number;
    case TokenKind::Preprocessor:
      return preprocessor;
    case TokenKind::Function:
      return function;
    case TokenKind::Variable:
      return variable;
    case TokenKind::Symbol:
      return symbol;
    case TokenKind::Normal:
      break;
  }
  return text;
}

Palette Palette::Light() {
  // Designated initialisers must follow the order in which Palette declares its fields, and a
  // field left out silently takes its default.
  return {
      .background = Color::Hex(0xFFFFFF),
      .gutter = Color::Hex(0xFAFAFA),
      .lineNumber = Color::Hex(0xA1A1AA),
      .currentLineNumber = Color::Hex(0x3F3F46),
      .currentLine = Color::Hex(0xF4F4F5, 0xB0),
      .selection = Color::Hex(0x2563EB, 0x40),
      .cursor = Color::Hex(0x18181B),
      .text = Color::Hex(0x24292F),
      .barBackground = Color::Hex(0xFAFAFA),
      .barBorder = Color::Hex(0xE4E4E7),
      .muted = Color::Hex(0x71717A),
      .keyword = Color::Hex(0xCF222E),
      .type = Color::Hex(0x953800),
      .string = Color::Hex(0x0A3069),
      .comment = Color::Hex(0x6E7781),
      .number = Color::Hex(0x0550AE),
      .preprocessor = Color::Hex(0x8250DF),
      .function = Color::Hex(0x6639BA),
      .variable = Color::Hex(0x116329),
      .symbol = Color::Hex(0x57606A),
  };
}

Palette Palette::Dark() {
  // Preprocessor and function share 0xD2A8FF here, so those two kinds look alike in the dark set,
  // while the light one tells them apart.
  return {
      .background = Color::Hex(0x18181B),
      .gutter = Color::Hex(0x1C1C20),
      .lineNumber = Color::Hex(0x52525B),
      .currentLineNumber = Color::Hex(0xD4D4D8),
      .currentLine = Color::Hex(0x27272A, 0xB0),
      .selection = Color::Hex(0x3B82F6, 0x55),
      .cursor = Color::Hex(0xF4F4F5),
      .text = Color::Hex(0xE4E4E7),
      .barBackground = Color::Hex(0x202024),
      .barBorder = Color::Hex(0x3F3F46),
      .muted = Color::Hex(0xA1A1AA),
      .keyword = Color::Hex(0xFF7B72),
      .type = Color::Hex(0xFFA657),
      .string = Color::Hex(0xA5D6FF),
      .comment = Color::Hex(0x8B949E),
      .number = Color::Hex(0x79C0FF),
      .preprocessor = Color::Hex(0xD2A8FF),
      .function = Color::Hex(0xD2A8FF),
      .variable = Color::Hex(0x7EE787),
      .symbol = Color::Hex(0xC9D1D9),
  };
}

}  // namespace corvane::toolkit::editor
