/*
 * Lays out, handles the mouse for and draws the visible part of a buffer as a grid of equal cells.
 * `TextArea` first measures the font into a `Grid`, then lets the mouse and a pending `reveal`
 * change the scroll position, clamps it, and only then fixes which lines and cells are in view.
 * Drawing reads those bounds, so the scroll position must not change after that point. Scrolling
 * is held in lines and cells rather than pixels, and `Grid` turns it into pixels.
 */
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include "toolkit/editor/commands.h"
#include "toolkit/editor/text_units.h"
#include "toolkit/editor/view_parts.h"
#include "toolkit/imgui_convert.h"
#include "toolkit/layout_px.h"
#include "toolkit/paint_px.h"
#include "toolkit/text_px.h"

namespace corvane::toolkit::editor {
namespace {

constexpr float kLineHeight = 1.45f;
constexpr int kWheelLines = 3;
constexpr int kWheelCells = 8;
constexpr int kMinGutterDigits = 3;
// Time one frame may spend on preparing colours before the rest is left to later frames.
constexpr auto kColorBudget = std::chrono::milliseconds(4);
constexpr std::string_view kPrintableAscii =
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz"
    "{|}~";

// The grid of the text in pixels, for this frame.
struct Grid {
  GlyphAtlas::Baked font{};
  float cell = 1;
  float line = 1;
  Rect area;       // the whole text area
  float textLeft;  // where cell 0 sits when not scrolled
  int firstLine = 0;
  int lastLine = 0;  // inclusive
  int firstCell = 0;
  int cells = 1;  // columns of cells in view

  float Y(int index, double scrollLine) const {
    return area.min.y + static_cast<float>((index - scrollLine) * line);
  }
  float X(int cellIndex, double scrollCell) const {
    return textLeft + static_cast<float>((cellIndex - scrollCell) * cell);
  }
};

// Puts monospace last as a fallback, unless the setting names it already, since the drawing relies
// on equal cell widths.
std::string familiesOf(const State& s) {
  if (s.fontFamily.find("monospace") != std::string::npos) {
    return s.fontFamily;
  }
  return s.fontFamily.empty() ? "monospace" : s.fontFamily + ", monospace";
}

int digits(int n) {
  int d = 1;
  for (; n >= 10; n /= 10) {
    ++d;
  }
  return d;
}

// The inverse of `Grid::X` and `Grid::Y`. A pointer above or below the text gives a line outside
// the view, clamped to the buffer, which is what makes a drag scroll. A pointer over the gutter
// counts as cell 0 when not scrolled sideways.
Position positionAt(const State& s, const Grid& g, ImVec2 mouse) {
  const Buffer& b = *s.buffer;
  const int line =
      std::clamp(static_cast<int>(std::floor((mouse.y - g.area.min.y) / g.line + s.scrollLine)), 0,
                 b.LineCount() - 1);
  const double cell = (mouse.x - g.textLeft) / g.cell + s.scrollCell;
  return {line, ColumnOfCell(b.Line(line), std::max(cell, 0.0))};
}

void handleMouse(Frame& f, State& s, const Grid& g, ImGuiID id, bool hovered) {
  const ImGuiIO& io = ImGui::GetIO();
  ImRect bb(ToIm(g.area.min), ToIm(g.area.max));
  bool held = false;
  bool itemHovered = false;
  // When the item is not added, `held` stays false and a running drag ends below.
  if (ImGui::ItemAdd(bb, id)) {
    ImGui::ButtonBehavior(bb, id, &itemHovered, &held, ImGuiButtonFlags_PressedOnClick);
  }
  if (hovered && (io.MouseWheel != 0 || io.MouseWheelH != 0)) {
    // Shift turns the vertical wheel sideways. The results may leave the text here; `clampScroll`
    // brings them back later in the frame.
    const float vertical = io.KeyShift ? 0 : io.MouseWheel;
    const float horizontal = io.KeyShift ? io.MouseWheel : io.MouseWheelH;
    s.scrollLine -= vertical * kWheelLines;
    s.scrollCell -= horizontal * kWheelCells;
  }
  if (itemHovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
    s.target = KeyTarget::Text;
    s.buffer->SealUndoStep();
    const Position p = positionAt(s, g, io.MousePos);
    // The second press of a double click lands here too. Dragging is switched off so that the held
    // button doesn't pull the new word selection to the pointer.
    if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
      SelectWordAt(s, p);
      s.dragging = false;
    } else {
      s.MoveTo(p, io.KeyShift);
      // Makes the next vertical move aim for the clicked cell, not an older goal.
      s.goalCell = -1;
      s.dragging = true;
    }
  }
  if (s.dragging && held) {
    // Extends from the anchor set by the click, and through `MoveTo` sets `reveal`, so a pointer
    // past the edge scrolls the view.
    s.MoveTo(positionAt(s, g, io.MousePos), true);
    if (io.MousePos.y < g.area.min.y || io.MousePos.y >= g.area.max.y ||
        io.MousePos.x < g.textLeft || io.MousePos.x >= g.area.max.x) {
      f.RequestFrame();  // keeps scrolling while the pointer rests past the edge
    }
  } else {
    s.dragging = false;
  }
}

void reveal(State& s, const Grid& g) {
  const int visible = std::max(1, s.visibleLines);
  const Position c = s.cursor;
  if (c.line < s.scrollLine) {
    s.scrollLine = c.line;
  } else if (c.line > s.scrollLine + visible - 1) {
    s.scrollLine = c.line - visible + 1;
  }
  const int cell = CellOfColumn(s.buffer->Line(c.line), c.column);
  // Keeps up to 4 cells between cursor and edge, fewer in a narrow view. With 80 cells and no
  // scroll, a cursor at cell 100 scrolls to 100 - 80 + 1 + 4 = 25.
  const int margin = std::min(4, g.cells / 4);
  if (cell < s.scrollCell + margin) {
    s.scrollCell = std::max(0, cell - margin);
  } else if (cell > s.scrollCell + g.cells - 1 - margin) {
    s.scrollCell = cell - g.cells + 1 + margin;
  }
}

// Characters beyond ASCII on show, so their glyphs get baked.
std::string visibleGlyphs(const Buffer& b, int first, int last) {
  std::string out(kPrintableAscii);
  for (int i = first; i <= last; ++i) {
    std::string_view line = b.Line(i);
    for (size_t at = 0; at < line.size(); ++at) {
      if (static_cast<unsigned char>(line[at]) >= 0x80) {
        const int n = CharLength(line, at);
        out.append(line.substr(at, static_cast<size_t>(n)));
        // The loop's own step adds the last byte.
        at += static_cast<size_t>(n - 1);
      }
    }
  }
  out += "\xEF\xBF\xBD";  // U+FFFD stands in for bytes that are no UTF-8
  return out;
}

// `next` only moves forward, so a caller starts it at 0 for each line and asks for rising bytes,
// with spans in order. A span starting at 4 with length 3 colours bytes 4 to 6; at byte 7 it is
// passed. Gaps between spans, and lines without spans, get the plain text colour.
Color colorAt(const Palette& p, const std::vector<Span>* spans, size_t byte, size_t& next) {
  if (spans == nullptr) {
    return p.text;
  }
  while (next < spans->size() &&
         static_cast<size_t>((*spans)[next].start + (*spans)[next].length) <= byte) {
    ++next;
  }
  if (next < spans->size() && static_cast<size_t>((*spans)[next].start) <= byte) {
    return p.For((*spans)[next].kind);
  }
  return p.text;
}

// Draws the visible part of one line: ASCII in runs of one colour, other characters one by one
// on their cells.
void drawLine(ImDrawList* dl, const State& s, const Grid& g, const Palette& p, int index) {
  const std::string_view line = s.buffer->Line(index);
  const std::vector<Span>* spans = s.buffer->Colors(index);
  const float y = g.Y(index, s.scrollLine) + (g.line - g.font.drawSize) / 2;
  // One cell extra, as a fractional scroll shows part of a cell at each side.
  const int lastCell = g.firstCell + g.cells + 1;
  size_t nextSpan = 0;
  std::string run;
  int runCell = 0;
  Color runColor{};
  auto flush = [&] {
    if (!run.empty()) {
      dl->AddText(g.font.font, g.font.drawSize, {g.X(runCell, s.scrollCell), y}, ToU32(runColor),
                  run.data(), run.data() + run.size());
      run.clear();
    }
  };
  int cell = 0;
  for (size_t at = 0; at < line.size() && cell < lastCell;) {
    const int length = CharLength(line, at);
    const char32_t ch = DecodeAt(line, at);
    // A tab reaches to the next stop: from cell 5 it takes 3 cells, up to cell 8.
    const int width = ch == U'\t' ? (cell / kTabCells + 1) * kTabCells - cell : CellWidth(ch);
    // Characters wholly left of the view and blanks are not drawn, but still advance `cell`.
    if (cell + width > g.firstCell && ch != U'\t' && ch != U' ') {
      const Color color = colorAt(p, spans, at, nextSpan);
      const bool ascii = ch > 0x20 && ch < 0x7F;
      // ASCII takes one byte and one cell each, so the run's size tells where it ends. In "a b"
      // the run ends at cell 1 while "b" sits at 2, so a new run begins and the gap stays empty.
      if (!ascii || color != runColor || runCell + static_cast<int>(run.size()) != cell) {
        flush();
        runCell = cell;
        runColor = color;
      }
      if (ascii) {
        run.push_back(static_cast<char>(ch));
      } else {
        // Control characters and bytes outside well-formed UTF-8 show as the replacement
        // character.
        run = ch < 0x20 || ch == 0x7F || length == 1
                  ? "\xEF\xBF\xBD"
                  : std::string(line.substr(at, static_cast<size_t>(length)));
        flush();
      }
    }
    cell += width;
    at += static_cast<size_t>(length);
  }
  flush();
}

void fillCells(ImDrawList* dl, const State& s, const Grid& g, int index, int fromCell, int toCell,
               Color color) {
  const float y = g.Y(index, s.scrollLine);
  // Stops at half a cell left of the text, so a selection scrolled off to the left doesn't run
  // into the gutter.
  const float x0 = std::max(g.X(fromCell, s.scrollCell), g.textLeft - g.cell / 2);
  const float x1 = g.X(toCell, s.scrollCell);
  if (x1 > x0) {
    FillRectPx(dl, {{x0, y}, {x1, y + g.line}}, color, 0);
  }
}

void drawSelection(ImDrawList* dl, const State& s, const Grid& g, const Palette& p) {
  if (!s.HasSelection()) {
    return;
  }
  auto [from, to] = s.Selection();
  // Only the lines in view are visited, however long the selection.
  const int first = std::max(from.line, g.firstLine);
  const int last = std::min(to.line, g.lastLine);
  for (int i = first; i <= last; ++i) {
    const std::string_view line = s.buffer->Line(i);
    const int a = i == from.line ? CellOfColumn(line, from.column) : 0;
    // A selected line break shows as one cell after the line's end.
    const int b =
        i == to.line ? CellOfColumn(line, to.column) : CellOfColumn(line, CharCount(line)) + 1;
    fillCells(dl, s, g, i, a, b, p.selection);
  }
}

void drawGutter(ImDrawList* dl, const State& s, const Grid& g, const Palette& p, float width) {
  FillRectPx(dl, {g.area.min, {g.area.min.x + width, g.area.max.y}}, p.gutter, 0);
  for (int i = g.firstLine; i <= g.lastLine; ++i) {
    const std::string number = std::to_string(i + 1);
    // Right-aligned with one free cell after the number: in a gutter 5 cells wide, "42" starts at
    // cell 2.
    const float x = g.area.min.x + width - g.cell * (static_cast<float>(number.size()) + 1);
    const float y = g.Y(i, s.scrollLine) + (g.line - g.font.drawSize) / 2;
    const Color color = i == s.cursor.line ? p.currentLineNumber : p.lineNumber;
    dl->AddText(g.font.font, g.font.drawSize, {x, y}, ToU32(color), number.data(),
                number.data() + number.size());
  }
}

void drawScrollbar(ImDrawList* dl, const State& s, const Grid& g, const Theme& t, float scale) {
  const int count = s.buffer->LineCount();
  if (count <= s.visibleLines) {
    return;
  }
  const float height = g.area.Height();
  const float thumb = std::max(height * s.visibleLines / count, 20 * scale);
  // Maps the scroll range onto the free track. With height 600, 30 of 300 lines visible and a
  // scale of 1, the thumb is 60 high; at the last scroll position, 270, its top is at 540 and it
  // touches the bottom.
  const float top = g.area.min.y + static_cast<float>((height - thumb) * s.scrollLine /
                                                      std::max(1, count - s.visibleLines));
  const float width = t.ScrollbarWidth * scale / 2;
  FillRectPx(dl, {{g.area.max.x - width - 2 * scale, top}, {g.area.max.x - 2 * scale, top + thumb}},
             t.Scrollbar, width / 2);
}

// Keeps the view on the text: no scrolling past the last line, nor right of the widest line
// in view.
void clampScroll(State& s, const Grid& g) {
  const Buffer& b = *s.buffer;
  s.scrollLine = std::clamp(s.scrollLine, 0.0,
                            static_cast<double>(std::max(0, b.LineCount() - s.visibleLines)));
  const int first = static_cast<int>(std::floor(s.scrollLine));
  const int last = std::min(b.LineCount() - 1, first + s.visibleLines);
  int widest = 0;
  for (int i = first; i <= last; ++i) {
    // The huge column runs past any line's end, which gives the line's full width.
    widest = std::max(widest, CellOfColumn(b.Line(i), std::numeric_limits<int>::max()));
  }
  // The extra cell leaves room for a cursor after the last character: at width 100 with 80 cells,
  // the scroll stops at 21 and cell 100 is still in view.
  s.scrollCell =
      std::clamp(s.scrollCell, 0.0, static_cast<double>(std::max(0, widest - g.cells + 1)));
}

}  // namespace

void TextArea(Frame& f, State& s, const Palette& p, bool keyboard) {
  FrameState& st = f.State();
  const ElementId id = st.NextId("editor-text");
  s.textAreaId = id;
  Style box;
  box.grow = 1;
  box.shrink = true;
  box.cursor = Cursor::Text;
  box.key = "editor-text";
  const Rect rect = PlaceLeaf(st, box, {});
  const Begun begun = BeginElement(f, box, id, rect);

  const std::string families = familiesOf(s);
  const TextStyle textStyle{.size = s.fontSize, .family = families};
  Grid g;
  // Baked with plain ASCII first, because the cell size is needed before the visible lines are
  // known.
  g.font = FontFor(st, textStyle, kPrintableAscii);
  // At least one pixel, as the layout divides by it.
  g.cell = std::max(1.0f, g.font.font->CalcTextSizeA(g.font.drawSize, FLT_MAX, 0, "M").x);
  g.line = std::round(g.font.drawSize * kLineHeight);
  g.area = rect;
  const Buffer& b = *s.buffer;
  // Room for the largest line number plus two cells, with at least 3 digits so that short files
  // keep a steady width.
  const float gutter =
      g.cell * static_cast<float>(std::max(kMinGutterDigits, digits(b.LineCount())) + 2);
  g.textLeft = rect.min.x + gutter + g.cell / 2;
  // Counts whole lines only; the line cut off at the bottom is added in `lastLine`.
  s.visibleLines = std::max(1, static_cast<int>(rect.Height() / g.line));
  g.cells = std::max(1, static_cast<int>((rect.max.x - g.textLeft) / g.cell) - 1);

  // The mouse comes before the reveal, so that a click or drag scrolls in this same frame.
  handleMouse(f, s, g, id, begun.element.Hovered);
  if (s.reveal) {
    reveal(s, g);
    s.reveal = false;
  }
  // Must follow both the wheel and the reveal, and precede the line bounds taken from it.
  clampScroll(s, g);
  g.firstLine = static_cast<int>(std::floor(s.scrollLine));
  g.lastLine = std::min(b.LineCount() - 1,
                        static_cast<int>(std::ceil(s.scrollLine + rect.Height() / g.line)));
  g.firstCell = static_cast<int>(std::floor(s.scrollCell));
  FontFor(st, textStyle, visibleGlyphs(b, g.firstLine, g.lastLine));
  if (!s.buffer->PrepareColors(g.firstLine, g.lastLine,
                               std::chrono::steady_clock::now() + kColorBudget)) {
    f.RequestFrame();  // the colours catch up over the next frames
  }

  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->PushClipRect(ToIm(rect.min), ToIm(rect.max), true);
  // Drawn before the text, which would otherwise be covered; a selection replaces this highlight.
  if (!s.HasSelection()) {
    const float y = g.Y(s.cursor.line, s.scrollLine);
    FillRectPx(dl, {{rect.min.x + gutter, y}, {rect.max.x, y + g.line}}, p.currentLine, 0);
  }
  drawGutter(dl, s, g, p, gutter);
  // The inner clip keeps text scrolled sideways from running over the line numbers.
  dl->PushClipRect({rect.min.x + gutter, rect.min.y}, ToIm(rect.max), true);
  drawSelection(dl, s, g, p);
  for (int i = g.firstLine; i <= g.lastLine; ++i) {
    drawLine(dl, s, g, p, i);
    st.Record(st.texts, b.Line(i),
              {{g.textLeft, g.Y(i, s.scrollLine)}, {rect.max.x, g.Y(i, s.scrollLine) + g.line}});
  }
  const std::string_view cursorLine = b.Line(s.cursor.line);
  const float cx = g.X(CellOfColumn(cursorLine, s.cursor.column), s.scrollCell);
  const float cy = g.Y(s.cursor.line, s.scrollLine);
  // The cursor shows only while keys go to the text, not to a field of the bar.
  if (keyboard) {
    FillRectPx(dl, {{cx, cy}, {cx + std::max(1.0f, 2 * st.scale), cy + g.line}}, p.cursor, 0);
    st.textInput = Rect{{cx, cy}, {cx + g.cell, cy + g.line}};  // the input method opens here
  }
  dl->PopClipRect();
  drawScrollbar(dl, s, g, f.CurrentTheme(), st.scale);
  dl->PopClipRect();
}

}  // namespace corvane::toolkit::editor
