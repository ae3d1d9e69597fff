#include "toolkit/terminal/engine.h"

#include <vterm.h>

#include <algorithm>
#include <utility>

#include "toolkit/glyph_atlas.h"

namespace corvane::toolkit::terminal {
namespace {

CellColor fromVterm(const VTermColor& c) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) {
    return kDefaultColor;
  }
  if (VTERM_COLOR_IS_INDEXED(&c)) {
    return IndexedColor(c.indexed.idx);
  }
  return RgbColor(c.rgb.red, c.rgb.green, c.rgb.blue);
}

void setFlag(std::uint8_t& attrs, std::uint8_t flag, bool on) {
  attrs = on ? attrs | flag : attrs & ~flag;
}

VTermModifier vtermMods(unsigned mods) {
  int m = VTERM_MOD_NONE;
  m |= (mods & mod::Shift) ? VTERM_MOD_SHIFT : 0;
  m |= (mods & mod::Alt) ? VTERM_MOD_ALT : 0;
  m |= (mods & mod::Ctrl) ? VTERM_MOD_CTRL : 0;
  return static_cast<VTermModifier>(m);
}

VTermKey vtermKey(Key key) {
  switch (key) {
    case Key::Enter:
      return VTERM_KEY_ENTER;
    case Key::Tab:
      return VTERM_KEY_TAB;
    case Key::Backspace:
      return VTERM_KEY_BACKSPACE;
    case Key::Escape:
      return VTERM_KEY_ESCAPE;
    case Key::Up:
      return VTERM_KEY_UP;
    case Key::Down:
      return VTERM_KEY_DOWN;
    case Key::Left:
      return VTERM_KEY_LEFT;
    case Key::Right:
      return VTERM_KEY_RIGHT;
    case Key::Insert:
      return VTERM_KEY_INS;
    case Key::Delete:
      return VTERM_KEY_DEL;
    case Key::Home:
      return VTERM_KEY_HOME;
    case Key::End:
      return VTERM_KEY_END;
    case Key::PageUp:
      return VTERM_KEY_PAGEUP;
    case Key::PageDown:
      return VTERM_KEY_PAGEDOWN;
    default:
      break;
  }
  int n = static_cast<int>(key) - static_cast<int>(Key::F1) + 1;
  return static_cast<VTermKey>(VTERM_KEY_FUNCTION(n));
}

// The standard replies: primary and secondary device attributes ("CSI ? … c", "CSI > … c"),
// cursor position ("CSI … R") and status ("CSI 0 n"). Anything else the state machine would
// answer is dropped, so no request makes the terminal type text back at the host.
bool allowedReply(std::string_view seq) {
  if (seq.size() < 3 || seq[0] != '\x1b' || seq[1] != '[') {
    return false;
  }
  std::string_view body = seq.substr(2, seq.size() - 3);
  char final = seq.back();
  if (!body.empty() && (body[0] == '?' || body[0] == '>')) {
    body.remove_prefix(1);
  }
  bool numeric = std::all_of(body.begin(), body.end(),
                             [](char c) { return (c >= '0' && c <= '9') || c == ';'; });
  return numeric && (final == 'c' || final == 'R' || final == 'n');
}

std::string filterReplies(std::string_view out) {
  std::string kept;
  size_t start = 0;
  while (start < out.size()) {
    size_t next = out.find('\x1b', start + 1);
    std::string_view seq =
        out.substr(start, next == std::string_view::npos ? out.npos : next - start);
    if (allowedReply(seq)) {
      kept.append(seq);
    }
    if (next == std::string_view::npos) {
      break;
    }
    start = next;
  }
  return kept;
}

bool bidiControl(char32_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
         c == 0x200F || c == 0x061C;
}

// How many bytes at the end start a UTF-8 character that is not complete yet.
size_t unfinishedUtf8(std::string_view bytes) {
  for (size_t back = 1; back <= std::min<size_t>(3, bytes.size()); ++back) {
    auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((byte & 0xC0) == 0x80) {
      continue;
    }
    int length = (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 1;
    return static_cast<size_t>(length) > back ? back : 0;
  }
  return 0;
}

}  // namespace

std::string CleanTitle(std::string_view raw) {
  std::string out;
  ForEachCodepoint(raw, [&](char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || bidiControl(c)) {
      return;
    }
    AppendUtf8(out, c);
  });
  return out;
}

struct Engine::Callbacks {
  static Engine& self(void* user) { return *static_cast<Engine*>(user); }

  static int putglyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
    Engine& e = self(user);
    e.screen.Put(pos.row, pos.col, info->chars[0], std::max(info->width, 1), e.pen);
    return 1;
  }
  static int movecursor(VTermPos pos, VTermPos, int visible, void* user) {
    Engine& e = self(user);
    e.screen.cursor.row = pos.row;
    e.screen.cursor.col = pos.col;
    e.screen.cursor.visible = visible != 0;
    return 1;
  }
  static int scrollrect(VTermRect rect, int downward, int rightward, void* user) {
    Engine& e = self(user);
    if (rightward != 0 || rect.start_col != 0 || rect.end_col != e.screen.Cols()) {
      return 0;  // libvterm falls back to moverect and erase
    }
    e.screen.Scroll(rect.start_row, rect.end_row, downward, e.pen);
    return 1;
  }
  static int moverect(VTermRect dest, VTermRect src, void* user) {
    self(user).screen.Move(dest.start_row, dest.start_col, src.start_row, src.start_col,
                           src.end_row - src.start_row, src.end_col - src.start_col);
    return 1;
  }
  static int erase(VTermRect rect, int, void* user) {
    Engine& e = self(user);
    e.screen.Erase(rect.start_row, rect.end_row, rect.start_col, rect.end_col, e.pen);
    return 1;
  }
  static int initpen(void* user) {
    self(user).pen = Pen{};
    return 1;
  }
  static int setpenattr(VTermAttr attr, VTermValue* val, void* user) {
    Pen& p = self(user).pen;
    switch (attr) {
      case VTERM_ATTR_BOLD:
        setFlag(p.attrs, attr::Bold, val->boolean);
        break;
      case VTERM_ATTR_ITALIC:
        setFlag(p.attrs, attr::Italic, val->boolean);
        break;
      case VTERM_ATTR_UNDERLINE:
        setFlag(p.attrs, attr::Underline, val->number != 0);
        break;
      case VTERM_ATTR_REVERSE:
        setFlag(p.attrs, attr::Inverse, val->boolean);
        break;
      case VTERM_ATTR_STRIKE:
        setFlag(p.attrs, attr::Strike, val->boolean);
        break;
      case VTERM_ATTR_FOREGROUND:
        p.fg = fromVterm(val->color);
        break;
      case VTERM_ATTR_BACKGROUND:
        p.bg = fromVterm(val->color);
        break;
      default:
        break;
    }
    return 1;
  }
  static int settermprop(VTermProp prop, VTermValue* val, void* user) {
    Engine& e = self(user);
    switch (prop) {
      case VTERM_PROP_TITLE:
        e.title = CleanTitle(val->string != nullptr ? val->string : "");
        break;
      case VTERM_PROP_ALTSCREEN:
        e.screen.UseAlternate(val->boolean != 0);
        break;
      case VTERM_PROP_CURSORVISIBLE:
        e.screen.cursor.visible = val->boolean != 0;
        break;
      case VTERM_PROP_REVERSE:
        e.reverse = val->boolean != 0;
        break;
      case VTERM_PROP_CURSORSHAPE:
        e.cursorShape = val->number;
        break;
      case VTERM_PROP_MOUSE:
        e.mouse = static_cast<MouseMode>(val->number);
        break;
      default:
        break;
    }
    return 1;
  }
  static int resize(int rows, int cols, VTermPos* delta, void* user) {
    Engine& e = self(user);
    delta->row += e.screen.Resize(cols, rows, e.screen.cursor.row);
    return 1;
  }
  static void output(const char* s, size_t len, void* user) { self(user).output.append(s, len); }

  static constexpr VTermStateCallbacks table = {
      .putglyph = putglyph,
      .movecursor = movecursor,
      .scrollrect = scrollrect,
      .moverect = moverect,
      .erase = erase,
      .initpen = initpen,
      .setpenattr = setpenattr,
      .settermprop = settermprop,
      .bell = nullptr,
      .resize = resize,
      .setlineinfo = nullptr,
  };
};

Engine::Engine(int cols, int rows, size_t historyLines)
    : vt(vterm_new(rows, cols)), state(vterm_obtain_state(vt)), screen(cols, rows, historyLines) {
  vterm_set_utf8(vt, 1);
  vterm_output_set_callback(vt, &Callbacks::output, this);
  vterm_state_set_callbacks(state, &Callbacks::table, this);
  vterm_state_set_bold_highbright(state, 1);
  vterm_state_reset(state, 1);
}

Engine::~Engine() {
  vterm_free(vt);
}

void Engine::Feed(std::string_view bytes) {
  // libvterm loses a character whose UTF-8 bytes arrive in two writes after some sequences, so
  // an unfinished character waits for the rest of its bytes.
  if (!partial.empty()) {
    partial.append(bytes);
    std::string joined = std::exchange(partial, {});
    feedComplete(joined);
  } else {
    feedComplete(bytes);
  }
}

void Engine::feedComplete(std::string_view bytes) {
  size_t keep = unfinishedUtf8(bytes);
  partial.assign(bytes.substr(bytes.size() - keep));
  bytes.remove_suffix(keep);
  vterm_input_write(vt, bytes.data(), bytes.size());
  if (!output.empty()) {
    replies += filterReplies(takeOutput());
  }
}

std::string Engine::TakeReplies() {
  return std::exchange(replies, {});
}

std::optional<std::string> Engine::TakeTitle() {
  return std::exchange(title, std::nullopt);
}

void Engine::Resize(int cols, int rows) {
  if (cols == screen.Cols() && rows == screen.Rows()) {
    return;
  }
  vterm_set_size(vt, rows, cols);
}

std::string Engine::EncodeKey(Key key, unsigned mods) {
  vterm_keyboard_key(vt, vtermKey(key), vtermMods(mods));
  return takeOutput();
}

std::string Engine::EncodeChar(char32_t c, unsigned mods) {
  vterm_keyboard_unichar(vt, c, vtermMods(mods));
  return takeOutput();
}

std::string Engine::EncodePaste(std::string_view text) {
  vterm_keyboard_start_paste(vt);
  std::string out = takeOutput();
  // Lines end in CR as typed ones do; a paste never ends the bracket early, so an end marker
  // inside the text is dropped.
  std::string body;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      if (body.empty() || body.back() != '\r') {
        body.push_back('\r');
      }
    } else {
      body.push_back(text[i]);
    }
  }
  for (size_t at; (at = body.find("\x1b[201~")) != std::string::npos;) {
    body.erase(at, 6);
  }
  out += body;
  vterm_keyboard_end_paste(vt);
  out += takeOutput();
  return out;
}

std::string Engine::EncodeMouse(int button, bool pressed, int row, int col, unsigned mods) {
  vterm_mouse_move(vt, row, col, vtermMods(mods));
  vterm_mouse_button(vt, button, pressed, vtermMods(mods));
  return takeOutput();
}

std::string Engine::takeOutput() {
  return std::exchange(output, {});
}

}  // namespace corvane::toolkit::terminal
