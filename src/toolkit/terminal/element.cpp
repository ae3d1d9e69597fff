/*
 * Lays out one terminal, feeds it mouse and keys, and paints its cells, all within one call of
 * Terminal per frame. Painting works from a snapshot of the view, which is taken again after a
 * resize or a mouse scroll so that pointer positions and rows refer to the lines now on show.
 * Mouse handling runs before keys because it can change the focus that keys depend on, and
 * painting follows both. What must last between frames, such as focus, click counts, reported
 * buttons and blink times, lives in the view; which terminal owns the keyboard lives in
 * FrameState.
 */
#include "toolkit/terminal/element.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "toolkit/imgui_convert.h"
#include "toolkit/input.h"
#include "toolkit/installed_fonts.h"
#include "toolkit/layout_px.h"
#include "toolkit/paint_px.h"
#include "toolkit/terminal/cell_paint.h"
#include "toolkit/terminal/clipboard_gestures.h"
#include "toolkit/terminal/cursor_blink.h"
#include "toolkit/terminal/scrollbar.h"
#include "toolkit/terminal/search_bar.h"
#include "toolkit/text_px.h"

namespace corvane::toolkit {
namespace {

using terminal::Cell;
using terminal::SelectionPoint;
using terminal::Snapshot;
using terminal::Span;

constexpr float kLineHeight = 1.2f;
constexpr int kWheelLines = 3;
// The wait between scroll steps while a selection is dragged past an edge, so the speed does not
// depend on the frame rate of an idle window.
constexpr double kEdgeScrollSeconds = 0.05;
constexpr double kBellFlashSeconds = 0.15;
constexpr std::uint8_t kBellFlashAlpha = 0x40;
constexpr std::string_view kPrintableAscii =
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz"
    "{|}~";

struct KeyMapping {
  Key key;
  terminal::Key term;
};

// F1 to F12 are not listed, since specialKey works them out by offset.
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

// Keys that give a character under Ctrl or Alt, by USB HID usage: alone and with Shift, as on a
// US keyboard.
struct ChordKey {
  // Compared directly with the integer value of a Key, so the table relies on Key being numbered
  // by usage.
  int usage;
  char alone;
  char shifted;
};
constexpr ChordKey kPunctuation[] = {{44, ' ', ' '}, {45, '-', '_'},  {46, '=', '+'},
                                     {47, '[', '{'}, {48, ']', '}'},  {49, '\\', '|'},
                                     {51, ';', ':'}, {52, '\'', '"'}, {53, '`', '~'},
                                     {54, ',', '<'}, {55, '.', '>'},  {56, '/', '?'}};
// Indexed by the distance from Num1, which is why 0 comes last. The shifted row must keep the same
// order.
constexpr std::string_view kDigitRow = "1234567890";
constexpr std::string_view kDigitRowShifted = "!@#$%^&*()";

// The four faces of one family. The cell size comes from the regular face alone, so bold and
// italic text stays on the same grid.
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

Fonts fontsFor(FrameState& st, float size, std::string_view family, std::string_view wanted) {
  std::string text(kPrintableAscii);
  text += wanted;
  const std::string families = InstalledFamilyOr(family, "monospace");
  auto font = [&](bool bold, bool italic) {
    return FontFor(st, {.size = size, .bold = bold, .italic = italic, .family = families}, text);
  };
  Fonts fonts{font(false, false), font(true, false), font(false, true), font(true, true)};
  // The lower bound of one pixel keeps later divisions by the cell width away from zero.
  fonts.cellWidth =
      std::max(1.0f, fonts.regular.font->CalcTextSizeA(fonts.regular.drawSize, FLT_MAX, 0, "M").x);
  // Whole pixels keep rows evenly spaced: a draw size of 16 gives 19.2, rounded to 19.
  fonts.cellHeight = std::round(fonts.regular.drawSize * kLineHeight);
  return fonts;
}

// The modifiers held now, for mouse reports. Key strokes carry their own, which terminalMods
// translates, because a modifier may have been let go by the time the stroke is handled.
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
  // With nothing selected the clipboard keeps what it had.
  if (view.HasSelection()) {
    SetClipboard(f, view.SelectedText());
  }
}

// Hands what the user typed to the terminal and to every terminal typing is echoed to.
template <class Send>
void typeInto(terminal::View& view, const Send& send) {
  // Typing leaves the scrollback, so the user sees where the input lands.
  view.ScrollToBottom();
  send(view);
  for (const auto& target : view.echoTargets) {
    // A terminal that is gone no longer locks and is skipped. The view itself is skipped too, or
    // it would get the input twice. The targets' own echo lists are not followed, so two terminals
    // echoing to each other do not loop.
    if (auto other = target.lock(); other != nullptr && other.get() != &view) {
      other->ScrollToBottom();
      send(*other);
    }
  }
}

void paste(terminal::View& view, const std::string& text) {
  if (!text.empty()) {
    typeInto(view, [&](terminal::View& v) { v.Paste(text); });
  }
}

void paste(terminal::View& view) {
  // ImGui returns null when the clipboard cannot be read as text; that becomes an empty string,
  // which pastes nothing and does not scroll.
  const char* text = ImGui::GetClipboardText();
  paste(view, text != nullptr ? text : "");
}

std::optional<terminal::Key> specialKey(Key key) {
  for (const KeyMapping& m : kKeys) {
    if (m.key == key) {
      return m.term;
    }
  }
  // Needs F1 to F12 to be consecutive in both enums: F5 gives n = 4, which is added to the
  // terminal's F1.
  const int n = static_cast<int>(key) - static_cast<int>(Key::F1);
  if (n >= 0 && n < 12) {
    return static_cast<terminal::Key>(static_cast<int>(terminal::Key::F1) + n);
  }
  return std::nullopt;
}

// The character a letter, digit or punctuation key stands for under Ctrl or Alt, Shift applied.
std::optional<char32_t> chordCharacter(Key key, bool shift) {
  const int k = static_cast<int>(key);
  if (k >= static_cast<int>(Key::A) && k <= static_cast<int>(Key::Z)) {
    // Letters are consecutive in Key, so C is 2 past A and gives 'c', or 'C' with Shift.
    return static_cast<char32_t>((shift ? 'A' : 'a') + k - static_cast<int>(Key::A));
  }
  if (k >= static_cast<int>(Key::Num1) && k <= static_cast<int>(Key::Num0)) {
    const auto n = static_cast<size_t>(k - static_cast<int>(Key::Num1));
    return static_cast<char32_t>((shift ? kDigitRowShifted : kDigitRow)[n]);
  }
  for (const ChordKey& c : kPunctuation) {
    if (c.usage == k) {
      return static_cast<char32_t>(shift ? c.shifted : c.alone);
    }
  }
  return std::nullopt;
}

void sendTyped(terminal::View& view, std::string_view text) {
  std::string typed;
  for (char c : text) {
    // Drops control bytes and DEL from typed text. The cast matters: where char is signed, the
    // bytes of a UTF-8 character beyond ASCII would compare as negative and be dropped. A string
    // left empty is not sent and does not scroll.
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) {
      typed.push_back(c);
    }
  }
  if (!typed.empty()) {
    typeInto(view, [&](terminal::View& v) { v.SendText(typed); });
  }
}

// Acts on one stroke with the modifiers held when it was made; false when the terminal has no
// use for it (a printable key without Ctrl or Alt arrives again as its text).
bool handleStroke(Frame& f, terminal::View& view, const KeyStroke& stroke) {
  // A stroke that carries text counts as used even if sendTyped filters all of it out.
  if (!stroke.text.empty()) {
    sendTyped(view, stroke.text);
    return true;
  }
  const unsigned mods = terminalMods(stroke.mods);
  const unsigned ctrlShift = terminal::mod::Ctrl | terminal::mod::Shift;
  const Key key = stroke.key;
  // The modifiers must match exactly, so Ctrl+Shift+Alt+C is no shortcut and goes on to the
  // program as a character. The shortcut is consumed even when there is nothing to copy.
  if (mods == ctrlShift && key == Key::C) {
    copySelection(f, view);
    return true;
  }
  if (mods == ctrlShift && key == Key::F) {
    OpenTerminalSearch(view);
    return true;
  }
  if ((mods == ctrlShift && key == Key::V) ||
      (mods == terminal::mod::Shift && key == Key::Insert)) {
    paste(view);
    return true;
  }
  if (mods == terminal::mod::Shift && (key == Key::PageUp || key == Key::PageDown)) {
    // One line less than the screen keeps a line of context: 24 rows scroll by 23. The lower bound
    // covers a terminal of one row or one not laid out yet.
    int page = std::max(view.laidRows - 1, 1);
    view.ScrollBy(key == Key::PageUp ? page : -page);
    return true;
  }
  // Must come after the shortcuts, because Insert, PageUp and PageDown are also in kKeys and would
  // reach the program with Shift held instead of pasting or scrolling.
  if (auto special = specialKey(key)) {
    typeInto(view, [&](terminal::View& v) { v.SendKey(*special, mods); });
    return true;
  }
  if ((mods & (terminal::mod::Ctrl | terminal::mod::Alt)) == 0) {
    return false;
  }
  auto c = chordCharacter(key, (mods & terminal::mod::Shift) != 0);
  if (c) {
    typeInto(view, [&](terminal::View& v) { v.SendChar(*c, mods); });
  }
  return c.has_value();
}

void handleKeys(Frame& f, terminal::View& view) {
  for (KeyStroke& stroke : f.State().strokes) {
    // Strokes already taken are passed over, and those the terminal cannot use stay untaken for
    // whoever looks at them next.
    if (!stroke.taken && handleStroke(f, view, stroke)) {
      stroke.taken = true;
    }
  }
}

// The cell under the pointer, clamped to the grid.
std::pair<int, int> cellAt(const Snapshot& s, Rect rect, const Fonts& fonts, ImVec2 mouse) {
  // Needs a snapshot of at least one row and one column, or the upper bound of the clamp falls
  // below zero.
  int row = std::clamp(static_cast<int>(std::floor((mouse.y - rect.min.y) / fonts.cellHeight)), 0,
                       s.rows - 1);
  int col = std::clamp(static_cast<int>(std::floor((mouse.x - rect.min.x) / fonts.cellWidth)), 0,
                       s.cols - 1);
  return {row, col};
}

// A selection edge: between the cells nearest the pointer.
SelectionPoint pointAt(const Snapshot& s, Rect rect, const Fonts& fonts, ImVec2 mouse) {
  int row = std::clamp(static_cast<int>(std::floor((mouse.y - rect.min.y) / fonts.cellHeight)), 0,
                       s.rows - 1);
  // Rounds where cellAt floors, and allows s.cols as the edge after the last cell. With cells 10
  // pixels wide, x = 26 lies in cell 2 but is nearest to edge 3, while x = 23 is nearest to edge
  // 2.
  int col = std::clamp(static_cast<int>(std::lround((mouse.x - rect.min.x) / fonts.cellWidth)), 0,
                       s.cols);
  // The line is absolute, counted with the scrollback, so a selection stays on its text while the
  // view scrolls.
  return {s.firstLine + row, col};
}

SelectionPoint cellPoint(const Snapshot& s, std::pair<int, int> cell) {
  return {s.firstLine + cell.first, cell.second};
}

// Counts clicks made in quick succession on one place: 1, 2, 3, then 1 again. The time between
// them is the presses' own, not their frames'.
int countClick(terminal::View& view, SelectionPoint at, double pressedAt) {
  // A negative lastClickTime means there is no earlier click to count from, and a press stamped
  // before the last one starts a new count.
  const double since = pressedAt - view.lastClickTime;
  const bool again =
      view.lastClickTime >= 0 && since >= 0 && since <= ImGui::GetIO().MouseDoubleClickTime &&
      at.line == view.lastClickAt.line && std::abs(at.col - view.lastClickAt.col) <= 1;
  // After a third click, 3 % 3 + 1 gives 1. A shift of one column still counts as the same place,
  // but another line does not.
  view.clicks = again ? view.clicks % 3 + 1 : 1;
  view.lastClickTime = pressedAt;
  view.lastClickAt = at;
  return view.clicks;
}

// Buttons as the program numbers them: left, middle, right.
constexpr std::pair<ImGuiMouseButton, int> kReportedButtons[] = {
    {ImGuiMouseButton_Left, 1}, {ImGuiMouseButton_Middle, 2}, {ImGuiMouseButton_Right, 3}};

// The wheel turned over the terminal for it to act on; with Ctrl held it asks for a zoom instead.
bool wheelTurned(bool hovered) {
  const ImGuiIO& io = ImGui::GetIO();
  return hovered && io.MouseWheel != 0 && !io.KeyCtrl;
}

// A touchpad's small turns zoom by a step each, as a notch does.
int zoomSteps(bool hovered) {
  const ImGuiIO& io = ImGui::GetIO();
  if (!hovered || !io.KeyCtrl || io.MouseWheel == 0) {
    return 0;
  }
  // A turn of 0.2 rounds to 0 and is raised to 1; a turn of -2 stays -2.
  const int notches = static_cast<int>(std::lround(io.MouseWheel));
  return io.MouseWheel > 0 ? std::max(1, notches) : std::min(-1, notches);
}

// While a program holds the mouse (and Shift is not down), presses, releases, motion and the
// wheel go to it.
void reportMouse(terminal::View& view, std::pair<int, int> cell, bool hovered) {
  const ImGuiIO& io = ImGui::GetIO();
  const unsigned mods = heldMods();
  for (auto [imguiButton, button] : kReportedButtons) {
    // One bit per button number marks the presses the program was told of. Only those get a
    // release, so a press made elsewhere and let go here is not reported, while a drag that leaves
    // the terminal still ends properly.
    const unsigned bit = 1u << button;
    if (hovered && ImGui::IsMouseClicked(imguiButton)) {
      view.SendMouse(button, true, cell.first, cell.second, mods);
      view.reportedButtons |= bit;
    }
    if (ImGui::IsMouseReleased(imguiButton) && (view.reportedButtons & bit) != 0) {
      view.SendMouse(button, false, cell.first, cell.second, mods);
      view.reportedButtons &= ~bit;
    }
  }
  // Motion is reported once per cell entered, not per pixel, and goes on outside the terminal
  // while a reported button is down. lastMouseCell still holds the previous frame's cell here,
  // because handleMouse updates it after this call.
  if ((hovered || view.reportedButtons != 0) && view.lastMouseCell != cell) {
    view.SendMouseMove(cell.first, cell.second, mods);
  }
  if (wheelTurned(hovered)) {
    // The wheel counts as buttons 4 (up) and 5 (down): a press without a release, one per frame
    // however far it turned.
    view.SendMouse(io.MouseWheel > 0 ? 4 : 5, true, cell.first, cell.second, mods);
  }
}

void scrollByWheel(terminal::View& view) {
  const ImGuiIO& io = ImGui::GetIO();
  // A full notch gives 3 lines, half a notch 1.5 rounded to 2, and a turn of 0.1 none.
  int lines = static_cast<int>(std::lround(io.MouseWheel * kWheelLines));
  // The alternate screen keeps no scrollback, so the wheel becomes arrow keys, which pagers and
  // editors understand. They go to this view alone and are not echoed to other terminals.
  if (view.AlternateScreen()) {
    for (int i = 0; i < std::abs(lines); ++i) {
      view.SendKey(lines > 0 ? terminal::Key::Up : terminal::Key::Down, 0);
    }
  } else {
    view.ScrollBy(lines);
  }
}

// A press starts a selection, a second one selects the word, a third the line; with Ctrl held a
// press on a link opens it instead.
void pressToSelect(terminal::View& view, const Snapshot& s, Rect rect, const Fonts& fonts,
                   double pressedAt) {
  const ImGuiIO& io = ImGui::GetIO();
  const SelectionPoint cell = cellPoint(s, cellAt(s, rect, fonts, io.MousePos));
  // A Ctrl press that finds no link falls through and selects as usual.
  if (io.KeyCtrl) {
    if (auto link = view.LinkAt(cell)) {
      view.ClearSelection();
      if (view.Settings().onOpenLink) {
        view.Settings().onOpenLink(link->url);
      }
      return;
    }
  }
  // Clicks are counted by cell, but a new selection starts at the nearest edge between cells.
  switch (countClick(view, cell, pressedAt)) {
    case 2:
      view.SelectWord(cell);
      // A word or line is a finished selection at once: later dragging does not extend it, and
      // handleMouse can offer it in the same frame.
      view.selecting = false;
      return;
    case 3:
      view.SelectLine(cell.line);
      view.selecting = false;
      return;
    default: {
      SelectionPoint p = pointAt(s, rect, fonts, io.MousePos);
      // Both ends start at one edge, which selects nothing until extendSelection moves the second
      // end.
      view.Select(p, p);
      view.selecting = true;
    }
  }
}

// A drag past the terminal's top or bottom edge scrolls, faster the farther out, and keeps
// selecting.
void extendSelection(Frame& f, terminal::View& view, Snapshot& s, Rect grid, Rect edges,
                     const Fonts& fonts) {
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  // Measured from the whole element and not the grid, so moving into the padding does not scroll.
  float beyond = mouse.y < edges.min.y   ? mouse.y - edges.min.y
                 : mouse.y > edges.max.y ? mouse.y - edges.max.y
                                         : 0;
  if (beyond != 0) {
    // With cells 20 pixels high, a pointer 50 pixels outside scrolls 1 + 2 = 3 lines per step.
    int lines = 1 + static_cast<int>(std::abs(beyond) / fonts.cellHeight);
    view.ScrollBy(beyond < 0 ? lines : -lines);
    // The scroll changed which lines are on show; with the old snapshot the pointer would be
    // mapped to the wrong line below.
    s = view.Take(nullptr);
    // Keeps the scroll going while the pointer rests outside and sends no events.
    f.RequestFrameAfter(kEdgeScrollSeconds);
  }
  if (auto current = view.Selection()) {
    // The first end is the anchor and stays put. The second may come before it when dragging
    // upwards; selected() puts them in order.
    view.Select(current->first, pointAt(s, grid, fonts, mouse));
  }
}

void handleMouse(Frame& f, terminal::View& view, Snapshot& s, Rect rect, Rect edges,
                 const Fonts& fonts, bool hovered, bool copyOnSelect) {
  const ImGuiIO& io = ImGui::GetIO();
  // Shift takes the mouse back from the program, so text can be selected while it listens.
  const bool reporting = view.Mouse() != terminal::MouseMode::None && !io.KeyShift;
  const std::pair<int, int> cell = cellAt(s, rect, fonts, io.MousePos);
  const bool pressed = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  if (hovered && pressed) {
    view.focused = true;
  } else if (pressed) {
    // A press anywhere else gives up the keyboard.
    view.focused = false;
  }
  if (reporting) {
    reportMouse(view, cell, hovered);
  } else {
    if (wheelTurned(hovered)) {
      scrollByWheel(view);
      // The press handled below must be mapped to the lines shown after the scroll.
      s = view.Take(nullptr);
    }
    if (hovered && pressed) {
      pressToSelect(view, s, rect, fonts, f.State().pressedAt);
      // Only a double or triple click has something to offer here; a single press leaves
      // `selecting` set, and its selection is offered on release.
      OfferFinishedSelection(f, view, copyOnSelect);
    }
    if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Middle)) {
      paste(view, PrimarySelection(f));
    }
  }
  // Set only after reportMouse has compared it. Clearing it when the pointer leaves makes the
  // return count as motion, even into the same cell.
  view.lastMouseCell = hovered || view.reportedButtons != 0
                           ? std::optional<std::pair<int, int>>(cell)
                           : std::nullopt;
  // Depends on neither `hovered` nor `reporting`, so a selection once begun follows the pointer
  // outside the terminal and survives a program taking the mouse midway.
  if (view.selecting && ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
    extendSelection(f, view, s, rect, edges, fonts);
  }
  // The exchange runs only on a release, and makes sure that a release elsewhere, with no
  // selection under way, offers nothing.
  if (ImGui::IsMouseReleased(ImGuiMouseButton_Left) && std::exchange(view.selecting, false)) {
    OfferFinishedSelection(f, view, copyOnSelect);
  }
}

// Something drawn over the text: a search match's background, a link's underline.
struct Mark {
  Span span;
  Color color;
  // Decides which of drawRow's two passes draws the mark: backgrounds go under the text,
  // underlines over it.
  bool underline = false;
};

struct CellLook {
  Color fg;
  Color bg;
  // True when the pen's background is the default and was not swapped, so that the fill behind the
  // whole terminal can show through.
  bool defaultBg;
};

CellLook lookOf(const Cell& cell, const terminal::ColorTheme& theme, bool reverseScreen) {
  Color fg = theme.Resolve(cell.pen.fg, theme.foreground);
  bool defaultBg = cell.pen.bg == terminal::kDefaultColor;
  Color bg = theme.Resolve(cell.pen.bg, theme.background);
  // Acts as an exclusive or: an inverse cell on a reversed screen is swapped twice and so looks
  // normal.
  if (static_cast<bool>(cell.pen.attrs & terminal::attr::Inverse) != reverseScreen) {
    std::swap(fg, bg);
    defaultBg = false;
  }
  if ((cell.pen.attrs & terminal::attr::Dim) != 0) {
    // Done after the swap, so that dim text fades toward the background it is really drawn on.
    fg = terminal::DimToward(fg, bg);
  }
  return {fg, bg, defaultBg};
}

bool selected(const std::optional<std::pair<SelectionPoint, SelectionPoint>>& sel,
              std::uint64_t line, int col) {
  if (!sel || sel->first == sel->second) {
    return false;
  }
  // The ends are sorted because a drag can run backwards. The later end is exclusive: from column
  // 2 to 5 on one line selects columns 2, 3 and 4.
  auto [from, to] = std::minmax(sel->first, sel->second);
  SelectionPoint p{line, col};
  return from <= p && p < to;
}

// Draws one row: backgrounds in runs, then text in runs of one look, each run placed on the
// grid so that every character sits in its own cell.
// The columns of a row a span covers; empty when it misses the row.
std::pair<int, int> spanColumns(const Span& span, std::uint64_t line, int cols) {
  if (line < span.from.line || line > span.to.line) {
    return {0, 0};
  }
  return {line == span.from.line ? span.from.col : 0, line == span.to.line ? span.to.col : cols};
}

void drawMarks(ImDrawList* dl, const std::vector<Mark>& marks, std::uint64_t line, float y,
               Vec2 origin, const Fonts& fonts, int cols, bool underlines) {
  for (const Mark& m : marks) {
    if (m.underline != underlines) {
      continue;
    }
    auto [from, to] = spanColumns(m.span, line, cols);
    if (from >= to) {
      continue;
    }
    float x0 = origin.x + from * fonts.cellWidth;
    float x1 = origin.x + to * fonts.cellWidth;
    if (underlines) {
      dl->AddLine({x0, y + fonts.cellHeight - 1}, {x1, y + fonts.cellHeight - 1}, ToU32(m.color));
    } else {
      FillRectPx(dl, {{x0, y}, {x1, y + fonts.cellHeight}}, m.color, 0);
    }
  }
}

// Leaves out the text colour, which drawRow compares after inverse and dim are applied, and the
// background, which is already painted when text is drawn. The attributes include bold and italic,
// so a run also keeps to one face.
bool sameDecorations(const terminal::Pen& a, const terminal::Pen& b) {
  return a.attrs == b.attrs && a.underline == b.underline && a.underlineColor == b.underlineColor;
}

void drawRow(FrameState& st, ImDrawList* dl, const Cell* cells, const Snapshot& s, int r,
             Vec2 origin, const Fonts& fonts, const terminal::ColorTheme& theme,
             const std::optional<std::pair<SelectionPoint, SelectionPoint>>& sel,
             const std::vector<Mark>& marks) {
  const float y = origin.y + r * fonts.cellHeight;
  const std::uint64_t line = s.firstLine + r;
  for (int c = 0; c < s.cols;) {
    CellLook look = lookOf(cells[c], theme, s.reverse);
    bool inSelection = selected(sel, line, c);
    int end = c + 1;
    // Neighbours with the same background and selection state share one rectangle, which saves
    // draw calls.
    while (end < s.cols && lookOf(cells[end], theme, s.reverse).bg == look.bg &&
           lookOf(cells[end], theme, s.reverse).defaultBg == look.defaultBg &&
           selected(sel, line, end) == inSelection) {
      ++end;
    }
    Rect box{{origin.x + c * fonts.cellWidth, y},
             {origin.x + end * fonts.cellWidth, y + fonts.cellHeight}};
    // On a reversed screen the terminal is filled with the foreground colour, so an inverse cell
    // there, which ends up with the default background, has to be painted explicitly.
    if (!look.defaultBg || s.reverse) {
      FillRectPx(dl, box, look.bg, 0);
    }
    if (inSelection) {
      FillRectPx(dl, box, theme.selection, 0);
    }
    c = end;
  }
  drawMarks(dl, marks, line, y, origin, fonts, s.cols, false);
  std::string run;
  int runStart = 0;
  CellLook runLook{};
  terminal::Pen runPen{};
  // Zero while the run is ASCII text or a blank; otherwise the code of the single character it
  // holds.
  char32_t runCell = 0;
  auto flush = [&](int endCol) {
    const Rect box{{origin.x + runStart * fonts.cellWidth, y},
                   {origin.x + endCol * fonts.cellWidth, y + fonts.cellHeight}};
    if (!run.empty()) {
      terminal::DrawRunText(st, dl, fonts.For(runPen.attrs),
                            {run, runCell, endCol - runStart, box, runLook.fg});
      run.clear();
    }
    const terminal::Decorations lines{runPen.attrs, runPen.underline, runLook.fg,
                                      theme.Resolve(runPen.underlineColor, runLook.fg)};
    terminal::DrawDecorations(dl, box, lines, st.scale);
    // Clearing the pen keeps a later flush with no run pending from drawing the same lines again.
    runPen = {};
  };
  for (int c = 0; c < s.cols; ++c) {
    const Cell& cell = cells[c];
    // The first half of a wide character has already been drawn across both columns.
    if (cell.ch == terminal::kWideTail) {
      continue;
    }
    CellLook look = lookOf(cell, theme, s.reverse);
    bool ascii = cell.ch >= 0x20 && cell.ch < 0x7F;
    // Only ASCII cells of one look share a run. Any other character is drawn alone, since its
    // glyph may not have the width of its cell.
    bool joins = ascii && !run.empty() && runCell == 0 && look.fg == runLook.fg &&
                 sameDecorations(cell.pen, runPen);
    if (!joins) {
      flush(c);
      // A cell never written has no text to draw, so it is skipped unless its pen asks for lines
      // that show over blanks.
      if (cell.ch == 0 && !(cell.pen.attrs & terminal::kDrawnOverBlanks)) {
        continue;
      }
      runStart = c;
      runLook = look;
      runPen = cell.pen;
      runCell = ascii || cell.ch == 0 ? 0 : cell.ch;
    }
    // A blank kept for its lines becomes a space, and is flushed at once like a character beyond
    // ASCII.
    terminal::AppendCell(run, cell.ch == 0 ? U' ' : cell.ch);
    if (!ascii) {
      // A wide character ends two columns on; a width of zero still counts as one.
      flush(c + std::max<int>(cell.width, 1));
    }
  }
  flush(s.cols);
  drawMarks(dl, marks, line, y, origin, fonts, s.cols, true);
}

void drawCursor(ImDrawList* dl, const Snapshot& s, Vec2 origin, const Fonts& fonts,
                const terminal::ColorTheme& theme, bool focused, float scale,
                terminal::CursorLook look) {
  // Scrolling back can move the cursor's line out of view, and then nothing is drawn.
  if (!s.cursor.visible || s.cursorLine < s.firstLine ||
      s.cursorLine >= s.firstLine + static_cast<std::uint64_t>(s.rows)) {
    return;
  }
  int row = static_cast<int>(s.cursorLine - s.firstLine);
  // A column past the last is held on the last cell, so the index below stays within the row.
  int col = std::min(s.cursor.col, s.cols - 1);
  const Cell& cell = s.cells[static_cast<size_t>(row) * s.cols + col];
  float width = fonts.cellWidth * std::max<int>(cell.width, 1);
  Rect box{{origin.x + col * fonts.cellWidth, origin.y + row * fonts.cellHeight},
           {origin.x + col * fonts.cellWidth + width, origin.y + (row + 1) * fonts.cellHeight}};
  // Without the keyboard the cursor is an outline, whatever shape was asked for.
  if (!focused) {
    StrokeRectPx(dl, box, theme.cursor, 0, scale);
    return;
  }
  const float thickness = std::max(1.0f, std::round(2 * scale));
  switch (look.shape) {
    case terminal::CursorShape::Underline:
      FillRectPx(dl, {{box.min.x, box.max.y - thickness}, box.max}, theme.cursor, 0);
      return;
    case terminal::CursorShape::Bar:
      FillRectPx(dl, {box.min, {box.min.x + thickness, box.max.y}}, theme.cursor, 0);
      return;
    case terminal::CursorShape::Block:
      break;
  }
  FillRectPx(dl, box, theme.cursor, 0);
  // The block covers the glyph, so it is drawn again on top in the background colour.
  if (cell.ch != 0 && cell.ch != terminal::kWideTail) {
    std::string glyph;
    terminal::AppendCell(glyph, cell.ch);
    const GlyphAtlas::Baked& font = fonts.For(cell.pen.attrs);
    dl->AddText(font.font, font.drawSize,
                {box.min.x, box.min.y + (fonts.cellHeight - font.drawSize) / 2},
                ToU32(theme.background), glyph.c_str());
  }
}

// A blinking cursor is hidden half the time; the next frame comes at the blink's next edge,
// not before. It shows again whenever it moves.
bool cursorShown(Frame& f, terminal::View& view, const Snapshot& s, bool blinking) {
  const std::pair<std::uint64_t, int> at{s.cursorLine, s.cursor.col};
  if (at != view.cursorBlinkAt) {
    view.cursorBlinkAt = at;
    // Restarting the phase on each move keeps the cursor visible while the user types.
    view.cursorBlinkSince = f.Now();
  }
  // A steady or hidden cursor asks for no frames. True is harmless for a hidden one, since
  // drawCursor checks visibility itself.
  if (!blinking || !s.cursor.visible) {
    return true;
  }
  const terminal::BlinkPhase phase = terminal::CursorBlinkPhase(f.Now(), view.cursorBlinkSince);
  f.RequestFrameAfter(phase.nextEdge - f.Now());
  return phase.shown;
}

// The characters beyond ASCII on show, so their glyphs get baked.
std::string wideCharacters(const Snapshot& s) {
  std::string out;
  for (const Cell& c : s.cells) {
    // Printable ASCII is left out because fontsFor adds it anyway, and wide tails have no glyph.
    if (c.ch >= 0x7F && c.ch != terminal::kWideTail) {
      terminal::AppendCell(out, c.ch);
    }
  }
  return out;
}

// The search matches in view, and with Ctrl held the link under the pointer.
std::vector<Mark> marksInView(terminal::View& view, const Snapshot& s, Rect grid,
                              const Fonts& fonts, bool hovered, bool reporting) {
  std::vector<Mark> marks;
  const terminal::ColorTheme& theme = view.Settings().theme;
  const std::uint64_t last = s.firstLine + static_cast<std::uint64_t>(s.rows);
  const auto& matches = view.search.matches;
  if (view.search.open) {
    // Needs the matches in order. Searching by where a match ends finds the first one that reaches
    // the view, including one that begins above its top line.
    auto it = std::lower_bound(matches.begin(), matches.end(), s.firstLine,
                               [](const Span& m, std::uint64_t line) { return m.to.line < line; });
    for (; it != matches.end() && it->from.line < last; ++it) {
      const bool current = it - matches.begin() == view.search.current;
      marks.push_back({*it, current ? theme.currentMatch : theme.match});
    }
  }
  // Mirrors the test in pressToSelect, so the underlined link is the one a Ctrl press would open.
  if (hovered && !reporting && ImGui::GetIO().KeyCtrl) {
    auto cell = cellAt(s, grid, fonts, ImGui::GetIO().MousePos);
    if (auto link = view.LinkAt(cellPoint(s, cell))) {
      marks.push_back({link->span, theme.foreground, true});
    }
  }
  return marks;
}

}  // namespace

void CopyTerminalSelection(Frame& f, terminal::View& view) {
  copySelection(f, view);
}

void PasteIntoTerminal(terminal::View& view) {
  paste(view);
}

bool TerminalHasKeyboard(Frame& f) {
  const FrameState& st = f.State();
  // A claim made in frame 41 still holds in frame 42, before that terminal has been built again,
  // but not in 43. A terminal no longer drawn stops renewing the stamp and so loses the keyboard.
  return st.keyboardTerminal != nullptr && st.keyboardTerminalFrame + 1 >= st.frameNumber;
}

// The bell flashes the terminal for a moment and, while the window is not focused, asks the
// desktop to draw the user's eye to it, each as the style allows.
void ringBell(Frame& f, terminal::View& view, const TerminalStyle& style, ImDrawList* dl,
              Rect rect) {
  const std::uint64_t bells = view.Bells();
  const double now = f.Now();
  // Bells are compared as a count, so several rung between two frames make one flash, and a new
  // one restarts it.
  if (bells != view.bellsShown) {
    view.bellsShown = bells;
    view.bellFlashUntil = style.bellFlash ? now + kBellFlashSeconds : -1;
    if (style.bellUrgent) {
      RequestAttention(f);
    }
  }
  if (now < view.bellFlashUntil) {
    const Color ink = view.Settings().theme.foreground;
    FillRectPx(dl, rect, {ink.r, ink.g, ink.b, kBellFlashAlpha}, 0);
    // Without this frame the flash would stay on screen until something else caused a redraw.
    f.RequestFrameAfter(view.bellFlashUntil - now);
  }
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
  // Taken before the fonts, which need to know the characters on show.
  Snapshot snapshot = view.Take(nullptr);
  const float fontSize = style.fontSize > 0 ? style.fontSize : view.Settings().fontSize;
  Fonts fonts = fontsFor(st, fontSize, style.fontFamily, wideCharacters(snapshot));
  const Rect grid{
      {rect.min.x + st.Px(style.padding.left), rect.min.y + st.Px(style.padding.top)},
      {rect.max.x - st.Px(style.padding.right), rect.max.y - st.Px(style.padding.bottom)}};
  // A partial column is dropped: 805 pixels at 8 per cell give 100 columns.
  int cols = std::max(1, static_cast<int>(grid.Width() / fonts.cellWidth));
  int rows = std::max(1, static_cast<int>(grid.Height() / fonts.cellHeight));
  // A grid too small for one cell does not start or resize the terminal, so a collapsed pane keeps
  // its last size.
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
  // Follows the check above, so a request for focus wins over another terminal's claim.
  if (style.takeFocus) {
    view.focused = true;
  }
  const bool hovered = begun.element.Hovered;
  const Rect strip = TerminalScrollbarStrip(rect, st.Px(style.padding.right));
  // Goes first so that handleMouse does not treat a pointer on the scrollbar as hovering over the
  // text.
  const ScrollbarInput bar = HandleTerminalScrollbar(f, view, snapshot, strip, hovered);
  handleMouse(f, view, snapshot, grid, rect, fonts, hovered && !bar.pointer, style.copyOnSelect);
  // handleMouse sees a press on the scrollbar as one outside the text and drops the focus; this
  // gives it back.
  view.focused = view.focused || bar.pressed;
  const bool reporting = view.Mouse() != terminal::MouseMode::None && !ImGui::GetIO().KeyShift;
  if (view.focused) {
    st.keyboardTerminal = &view;
    st.keyboardTerminalFrame = st.frameNumber;
  }
  // The search bar's field, built after the grid, keeps its keys from the program.
  const bool barHasKeys = view.search.open && view.search.fieldFocused;
  // An active ImGui item, such as a text field, keeps the keyboard even while the terminal has
  // focus.
  const bool widgetActive = ImGui::GetActiveID() != 0 || !style.keyboard || barHasKeys;
  if (view.focused && !widgetActive) {
    st.keysToContent = true;
    handleKeys(f, view);
  }

  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->PushClipRect(ToIm(rect.min), ToIm(rect.max), true);
  FillRectPx(dl, rect, snapshot.reverse ? theme.foreground : theme.background, 0);
  Vec2 origin = grid.min;
  view.gridX = origin.x;
  view.gridY = origin.y;
  view.cellWidth = fonts.cellWidth;
  view.cellHeight = fonts.cellHeight;
  // Read after the mouse was handled, so the highlight follows this frame's drag.
  auto selection = view.Selection();
  // Has to run before the marks are collected from the matches.
  UpdateTerminalSearch(f, view);
  const std::vector<Mark> marks =
      marksInView(view, snapshot, grid, fonts, begun.element.Hovered, reporting);
  for (int r = 0; r < snapshot.rows; ++r) {
    drawRow(st, dl, &snapshot.cells[static_cast<size_t>(r) * snapshot.cols], snapshot, r, origin,
            fonts, theme, selection, marks);
  }
  // A cursor the program asked for takes precedence over the caller's style.
  const terminal::CursorLook cursor = snapshot.cursorRequest.value_or(style.cursor);
  // The blink stops, with the cursor showing, when the terminal or its window is not focused.
  if (cursorShown(f, view, snapshot, cursor.blink && view.focused && style.windowFocused)) {
    drawCursor(dl, snapshot, origin, fonts, theme, view.focused, st.scale, cursor);
  }
  DrawTerminalScrollbar(f, view, snapshot, strip, hovered);
  ringBell(f, view, style, dl, rect);
  dl->PopClipRect();

  if (view.focused && !widgetActive) {
    // The input method's candidates open at the cursor.
    float x = origin.x + std::min(snapshot.cursor.col, snapshot.cols - 1) * fonts.cellWidth;
    float y =
        origin.y + static_cast<float>(snapshot.cursorLine - snapshot.firstLine) * fonts.cellHeight;
    st.textInput = Rect{{x, y}, {x + fonts.cellWidth, y + fonts.cellHeight}};
  }
  // Built after the grid and outside its clip, so it lies on top.
  if (view.search.open) {
    TerminalSearchBar(f, view, rect);
  }
  Element element = begun.element;
  // The right button opens the caller's menu, or pastes, unless the program holds the mouse.
  element.RightClicked = RightClickOpensMenu(
      view, begun.element.Hovered && !reporting && ImGui::IsMouseClicked(ImGuiMouseButton_Right),
      style.rightButtonPastes);
  // The zoom is only reported; applying it to the font size is left to the caller.
  return {element, view.focused, zoomSteps(begun.element.Hovered)};
}

}  // namespace corvane::toolkit
