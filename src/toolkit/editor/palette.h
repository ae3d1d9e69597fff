#pragma once

#include "toolkit/color.h"
#include "toolkit/editor/highlight.h"

namespace corvane::toolkit::editor {

// The view's colours: its surfaces and one colour per kind of token.
struct Palette {
  Color background;
  Color gutter;
  Color lineNumber;
  Color currentLineNumber;
  Color currentLine;
  Color selection;
  Color cursor;
  Color text;
  Color barBackground;
  Color barBorder;
  Color muted;
  Color keyword;
  Color type;
  Color string;
  Color comment;
  Color number;
  Color preprocessor;
  Color function;
  Color variable;
  Color symbol;

  Color For(TokenKind kind) const;

  static Palette Light();
  static Palette Dark();
};

}  // namespace corvane::toolkit::editor
