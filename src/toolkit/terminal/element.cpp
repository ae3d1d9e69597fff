#include "toolkit/terminal/element.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>

#include "toolkit/imgui_convert.h"
#include "toolkit/input.h"
#include "toolkit/layout_px.h"
#include "toolkit/paint_px.h"
#include "toolkit/text_px.h"

namespace corvane::toolkit {
namespace {

using terminal::Cell;
using terminal::SelectionPoint;
using terminal::Snapshot;

constexpr float kLineHeight = 1.2f;
constexpr int kWheelLines = 3;
constexpr std::string_view kPrintableAscii =
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz"
    "{|}~";

struct KeyMapping {
  Key key;
  terminal::Key term;
};

constexpr KeyMapping kKeys[] = {
    {Key::Enter, terminal::Key::Enter},       {Key::KeypadEnter, terminal::Key::Enter},
    {Key::Tab, terminal::Key::Tab},           {Key::Backspace, terminal::Key::Backspace},
    {Key::Escape, terminal::Key::Escape},     {Key::Up, terminal::Key::Up},
    {Key::Down, terminal::Key::Down},         {Key::Left, terminal::Key::Left},
    {Key::Right, terminal::Key::Right},       {Key::Insert, terminal::Key::Insert},
    {Key::Delete, terminal::Key::Delete},     {Key::Home, terminal::Key::Home},
    {Key::End, terminal::Key::End},           {Key::PageUp, terminal::Key::PageUp},
    {Key::PageDown, terminal::Key::PageDown},
};

// Keys that give a character under Ctrl or Alt, by USB HID usage, unshifted.
constexpr std::pair<int, char> kPunctuation[] = {{44, ' '}, {45, '-'},  {46, '='}, {47, '['},
                                                 {48, ']'}, {49, '\\'}, {51, ';'}, {52, '\''},
                                                 {53, '`'}, {54, ','},  {55, '.'}, {56, '/'}};

struct Fonts {
  GlyphAtlas::Baked regular, bold, italic, boldItalic;
  float cellWidth = 0;
  float cellHeight = 0;

  const GlyphAtlas::Baked& For(std::uint8_t attrs) const {
    bool b = attrs & terminal::attr::Bold;
    bool i = attrs & terminal::attr::Italic;
    return b && i ? boldItalic : b ? bold : i ? italic : regular;
  }
};

Fonts fontsFor(FrameState& st, float size, std::string_view wanted) {
  std::string text(kPrintableAscii);
  text += wanted;
  auto font = [&](bool bold, bool italic) {
    return FontFor(st, {.size = size, .bold = bold, .italic = italic, .family = "monospace"}, text);
  };
  Fonts fonts{font(false, false), font(true, false), font(false, true), font(true, true)};
  fonts.cellWidth =
      std::max(1.0f, fonts.regular.font->CalcTextSizeA(fonts.regular.drawSize, FLT_MAX, 0, "M").x);
  fonts.cellHeight = std::round(fonts.regular.drawSize * kLineHeight);
  return fonts;
}

unsigned heldMods() {
  const ImGuiIO& io = ImGui::GetIO();
  return (io.KeyShift ? terminal::mod::Shift : 0) | (io.KeyAlt ? terminal::mod::Alt : 0) |
         (io.KeyCtrl ? terminal::mod::Ctrl : 0);
}

unsigned terminalMods(unsigned mods) {
  return ((mods & ModShift) != 0 ? terminal::mod::Shift : 0) |
         ((mods & ModAlt) != 0 ? terminal::mod::Alt : 0) |
         ((mods & ModCtrl) != 0 ? terminal::mod::Ctrl : 0);
}

void copySelection(Frame& f, terminal::View& view) {
  if (view.HasSelection()) {
    SetClipboard(f, view.SelectedText());
  }
}

void paste(terminal::View& view) {
  const char* text = ImGui::GetClipboardText();
  if (text != nullptr && *text != '\0') {
    view.ScrollToBottom();
    view.Paste(text);
  }
}

std::optional<terminal::Key> specialKey(Key key) {
  for (const KeyMapping& m : kKeys) {
    if (m.key == key) {
      return m.term;
    }
  }
  const int n = static_cast<int>(key) - static_cast<int>(Key::F1);
  if (n >= 0 && n < 12) {
    return static_cast<terminal::Key>(static_cast<int>(terminal::Key::F1) + n);
  }
  return std::nullopt;
}

// The character a letter, digit or punctuation key stands for under Ctrl or Alt.
std::optional<char32_t> chordCharacter(Key key, bool shift) {
  const int k = static_cast<int>(key);
  if (k >= static_cast<int>(Key::A) && k <= static_cast<int>(Key::Z)) {
    return static_cast<char32_t>((shift ? 'A' : 'a') + k - static_cast<int>(Key::A));
  }
  if (k >= static_cast<int>(Key::Num1) && k <= static_cast<int>(Key::Num0)) {
    return key == Key::Num0 ? U'0' : static_cast<char32_t>('1' + k - static_cast<int>(Key::Num1));
  }
  for (auto [code, c] : kPunctuation) {
    if (code == k) {
      return static_cast<char32_t>(c);
    }
  }
  return std::nullopt;
}

void sendTyped(terminal::View& view, std::string_view text) {
  std::string typed;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) {
      typed.push_back(c);
    }
  }
  if (!typed.empty()) {
    view.ScrollToBottom();
    view.SendText(std::move(typed));
  }
}

// Acts on one stroke with the modifiers held when it was made; false when the terminal has no
// use for it (a printable key without Ctrl or Alt arrives again as its text).
bool handleStroke(Frame& f, terminal::View& view, const KeyStroke& stroke) {
  if (!stroke.text.empty()) {
    sendTyped(view, stroke.text);
    return true;
  }
  const unsigned mods = terminalMods(stroke.mods);
  const unsigned ctrlShift = terminal::mod::Ctrl | terminal::mod::Shift;
  const Key key = stroke.key;
  if (mods == ctrlShift && key == Key::C) {
    copySelection(f, view);
    return true;
  }
  if ((mods == ctrlShift && key == Key::V) ||
      (mods == terminal::mod::Shift && key == Key::Insert)) {
    paste(view);
    return true;
  }
  if (mods == terminal::mod::Shift && (key == Key::PageUp || key == Key::PageDown)) {
    int page = std::max(view.laidRows - 1, 1);
    view.ScrollBy(key == Key::PageUp ? page : -page);
    return true;
  }
  if (auto special = specialKey(key)) {
    view.ScrollToBottom();
    view.SendKey(*special, mods);
    return true;
  }
  if ((mods & (terminal::mod::Ctrl | terminal::mod::Alt)) == 0) {
    return false;
  }
  auto c = chordCharacter(key, (mods & terminal::mod::Shift) != 0);
  if (c) {
    view.ScrollToBottom();
    view.SendChar(*c, mods & ~terminal::mod::Shift);
  }
  return c.has_value();
}

void handleKeys(Frame& f, terminal::View& view) {
  for (KeyStroke& stroke : f.State().strokes) {
    if (!stroke.taken && handleStroke(f, view, stroke)) {
      stroke.taken = true;
    }
  }
}

SelectionPoint pointAt(const Snapshot& s, Rect rect, const Fonts& fonts, ImVec2 mouse) {
  int row = std::clamp(static_cast<int>((mouse.y - rect.min.y) / fonts.cellHeight), 0, s.rows - 1);
  int col = std::clamp(static_cast<int>(std::lround((mouse.x - rect.min.x) / fonts.cellWidth)), 0,
                       s.cols);
  return {s.firstLine + row, col};
}

void handleMouse(terminal::View& view, const Snapshot& s, Rect rect, const Fonts& fonts,
                 bool hovered) {
  const ImGuiIO& io = ImGui::GetIO();
  const bool reporting = view.Mouse() != terminal::MouseMode::None && !io.KeyShift;
  int row =
      std::clamp(static_cast<int>((io.MousePos.y - rect.min.y) / fonts.cellHeight), 0, s.rows - 1);
  int col =
      std::clamp(static_cast<int>((io.MousePos.x - rect.min.x) / fonts.cellWidth), 0, s.cols - 1);
  if (hovered && io.MouseWheel != 0) {
    int lines = static_cast<int>(std::lround(io.MouseWheel * kWheelLines));
    if (reporting) {
      view.SendMouse(io.MouseWheel > 0 ? 4 : 5, true, row, col, heldMods());
    } else if (view.AlternateScreen()) {
      for (int i = 0; i < std::abs(lines); ++i) {
        view.SendKey(lines > 0 ? terminal::Key::Up : terminal::Key::Down, 0);
      }
    } else {
      view.ScrollBy(lines);
    }
  }
  if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
    view.focused = true;
    if (reporting) {
      view.SendMouse(1, true, row, col, heldMods());
    } else {
      SelectionPoint p = pointAt(s, rect, fonts, io.MousePos);
      view.Select(p, p);
      view.selecting = true;
    }
  } else if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
    view.focused = false;
  }
  if (view.selecting && ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
    auto current = view.Selection();
    if (current) {
      view.Select(current->first, pointAt(s, rect, fonts, io.MousePos));
    }
  }
  if (ImGui::IsMouseReleased(ImGuiMouseButton_Left)) {
    if (reporting && hovered && !view.selecting) {
      view.SendMouse(1, false, row, col, heldMods());
    }
    view.selecting = false;
  }
}

struct CellLook {
  Color fg;
  Color bg;
  bool defaultBg;
};

CellLook lookOf(const Cell& cell, const terminal::ColorTheme& theme, bool reverseScreen) {
  Color fg = theme.Resolve(cell.pen.fg, theme.foreground);
  bool defaultBg = cell.pen.bg == terminal::kDefaultColor;
  Color bg = theme.Resolve(cell.pen.bg, theme.background);
  if (static_cast<bool>(cell.pen.attrs & terminal::attr::Inverse) != reverseScreen) {
    std::swap(fg, bg);
    defaultBg = false;
  }
  return {fg, bg, defaultBg};
}

bool selected(const std::optional<std::pair<SelectionPoint, SelectionPoint>>& sel,
              std::uint64_t line, int col) {
  if (!sel || sel->first == sel->second) {
    return false;
  }
  auto [from, to] = std::minmax(sel->first, sel->second);
  SelectionPoint p{line, col};
  return from <= p && p < to;
}

// Draws one row: backgrounds in runs, then text in runs of one look, each run placed on the
// grid so that every character sits in its own cell.
void drawRow(ImDrawList* dl, const Cell* cells, const Snapshot& s, int r, Vec2 origin,
             const Fonts& fonts, const terminal::ColorTheme& theme,
             const std::optional<std::pair<SelectionPoint, SelectionPoint>>& sel) {
  const float y = origin.y + r * fonts.cellHeight;
  const std::uint64_t line = s.firstLine + r;
  for (int c = 0; c < s.cols;) {
    CellLook look = lookOf(cells[c], theme, s.reverse);
    bool inSelection = selected(sel, line, c);
    int end = c + 1;
    while (end < s.cols && lookOf(cells[end], theme, s.reverse).bg == look.bg &&
           lookOf(cells[end], theme, s.reverse).defaultBg == look.defaultBg &&
           selected(sel, line, end) == inSelection) {
      ++end;
    }
    Rect box{{origin.x + c * fonts.cellWidth, y},
             {origin.x + end * fonts.cellWidth, y + fonts.cellHeight}};
    if (!look.defaultBg || s.reverse) {
      FillRectPx(dl, box, look.bg, 0);
    }
    if (inSelection) {
      FillRectPx(dl, box, theme.selection, 0);
    }
    c = end;
  }
  std::string run;
  int runStart = 0;
  CellLook runLook{};
  std::uint8_t runAttrs = 0;
  auto flush = [&](int endCol) {
    if (!run.empty()) {
      const GlyphAtlas::Baked& font = fonts.For(runAttrs);
      ImVec2 at{origin.x + runStart * fonts.cellWidth, y + (fonts.cellHeight - font.drawSize) / 2};
      dl->AddText(font.font, font.drawSize, at, ToU32(runLook.fg), run.data(),
                  run.data() + run.size());
      run.clear();
    }
    float x0 = origin.x + runStart * fonts.cellWidth;
    float x1 = origin.x + endCol * fonts.cellWidth;
    if (runAttrs & terminal::attr::Underline) {
      dl->AddLine({x0, y + fonts.cellHeight - 1.5f}, {x1, y + fonts.cellHeight - 1.5f},
                  ToU32(runLook.fg));
    }
    if (runAttrs & terminal::attr::Strike) {
      dl->AddLine({x0, y + fonts.cellHeight / 2}, {x1, y + fonts.cellHeight / 2},
                  ToU32(runLook.fg));
    }
    runAttrs = 0;
  };
  for (int c = 0; c < s.cols; ++c) {
    const Cell& cell = cells[c];
    if (cell.ch == terminal::kWideTail) {
      continue;
    }
    CellLook look = lookOf(cell, theme, s.reverse);
    bool ascii = cell.ch >= 0x20 && cell.ch < 0x7F;
    bool joins = ascii && !run.empty() && look.fg == runLook.fg && cell.pen.attrs == runAttrs;
    if (!joins) {
      flush(c);
      if (cell.ch == 0 && !(cell.pen.attrs & terminal::attr::Underline)) {
        continue;
      }
      runStart = c;
      runLook = look;
      runAttrs = cell.pen.attrs;
    }
    terminal::AppendUtf8(run, cell.ch == 0 ? U' ' : cell.ch);
    if (!ascii) {
      flush(c + std::max<int>(cell.width, 1));
    }
  }
  flush(s.cols);
}

void drawCursor(ImDrawList* dl, const Snapshot& s, Vec2 origin, const Fonts& fonts,
                const terminal::ColorTheme& theme, bool focused, float scale) {
  if (!s.cursor.visible || s.cursorLine < s.firstLine ||
      s.cursorLine >= s.firstLine + static_cast<std::uint64_t>(s.rows)) {
    return;
  }
  int row = static_cast<int>(s.cursorLine - s.firstLine);
  int col = std::min(s.cursor.col, s.cols - 1);
  const Cell& cell = s.cells[static_cast<size_t>(row) * s.cols + col];
  float width = fonts.cellWidth * std::max<int>(cell.width, 1);
  Rect box{{origin.x + col * fonts.cellWidth, origin.y + row * fonts.cellHeight},
           {origin.x + col * fonts.cellWidth + width, origin.y + (row + 1) * fonts.cellHeight}};
  if (!focused) {
    StrokeRectPx(dl, box, theme.cursor, 0, scale);
    return;
  }
  switch (s.cursorShape) {
    case 2:  // underline
      FillRectPx(dl, {{box.min.x, box.max.y - 2 * scale}, box.max}, theme.cursor, 0);
      return;
    case 3:  // bar
      FillRectPx(dl, {box.min, {box.min.x + 2 * scale, box.max.y}}, theme.cursor, 0);
      return;
    default:
      break;
  }
  FillRectPx(dl, box, theme.cursor, 0);
  if (cell.ch != 0 && cell.ch != terminal::kWideTail) {
    std::string glyph;
    terminal::AppendUtf8(glyph, cell.ch);
    const GlyphAtlas::Baked& font = fonts.For(cell.pen.attrs);
    dl->AddText(font.font, font.drawSize,
                {box.min.x, box.min.y + (fonts.cellHeight - font.drawSize) / 2},
                ToU32(theme.background), glyph.c_str());
  }
}

// The characters beyond ASCII on show, so their glyphs get baked.
std::string wideCharacters(const Snapshot& s) {
  std::string out;
  for (const Cell& c : s.cells) {
    if (c.ch >= 0x7F && c.ch != terminal::kWideTail) {
      terminal::AppendUtf8(out, c.ch);
    }
  }
  return out;
}

}  // namespace

bool TerminalHasKeyboard(Frame& f) {
  const FrameState& st = f.State();
  return st.keyboardTerminal != nullptr && st.keyboardTerminalFrame + 1 >= st.frameNumber;
}

TerminalResult Terminal(Frame& f, terminal::View& view, const TerminalStyle& style) {
  FrameState& st = f.State();
  ElementId id = st.NextId(style.key);
  Style box;
  box.grow = style.grow;
  box.shrink = true;
  box.key = style.key;
  box.cursor = Cursor::Text;
  box.clip = true;
  Rect rect = PlaceLeaf(st, box, {});
  Begun begun = BeginElement(f, box, id, rect);
  view.SetWaker(f.Waker());

  const terminal::ColorTheme& theme = view.Settings().theme;
  Snapshot snapshot = view.Take(nullptr);
  Fonts fonts = fontsFor(st, view.Settings().fontSize, wideCharacters(snapshot));
  const Rect grid{
      {rect.min.x + st.Px(style.padding.left), rect.min.y + st.Px(style.padding.top)},
      {rect.max.x - st.Px(style.padding.right), rect.max.y - st.Px(style.padding.bottom)}};
  int cols = std::max(1, static_cast<int>(grid.Width() / fonts.cellWidth));
  int rows = std::max(1, static_cast<int>(grid.Height() / fonts.cellHeight));
  if (grid.Width() >= fonts.cellWidth && grid.Height() >= fonts.cellHeight &&
      (cols != view.laidCols || rows != view.laidRows)) {
    view.laidCols = cols;
    view.laidRows = rows;
    view.Start(cols, rows);
    snapshot = view.Take(nullptr);
  }
  if (view.focused && st.keyboardTerminal != &view) {
    view.focused = false;  // another terminal took the keyboard
  }
  if (style.takeFocus) {
    view.focused = true;
  }
  handleMouse(view, snapshot, grid, fonts, begun.element.Hovered);
  if (view.focused) {
    st.keyboardTerminal = &view;
    st.keyboardTerminalFrame = st.frameNumber;
  }
  const bool widgetActive = ImGui::GetActiveID() != 0 || !style.keyboard;
  if (view.focused && !widgetActive) {
    handleKeys(f, view);
  }

  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->PushClipRect(ToIm(rect.min), ToIm(rect.max), true);
  FillRectPx(dl, rect, snapshot.reverse ? theme.foreground : theme.background, 0);
  Vec2 origin = grid.min;
  auto selection = view.Selection();
  for (int r = 0; r < snapshot.rows; ++r) {
    drawRow(dl, &snapshot.cells[static_cast<size_t>(r) * snapshot.cols], snapshot, r, origin, fonts,
            theme, selection);
  }
  drawCursor(dl, snapshot, origin, fonts, theme, view.focused, st.scale);
  dl->PopClipRect();

  if (view.focused && !widgetActive) {
    // The input method's candidates open at the cursor.
    float x = origin.x + std::min(snapshot.cursor.col, snapshot.cols - 1) * fonts.cellWidth;
    float y =
        origin.y + static_cast<float>(snapshot.cursorLine - snapshot.firstLine) * fonts.cellHeight;
    st.textInput = Rect{{x, y}, {x + fonts.cellWidth, y + fonts.cellHeight}};
  }
  return {begun.element, view.focused};
}

}  // namespace corvane::toolkit
