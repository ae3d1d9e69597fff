#include "toolkit/terminal/sgr.h"

#include <algorithm>
#include <array>

namespace corvane::toolkit::terminal {
namespace {

constexpr long kIndexedMode = 5;
constexpr long kRgbMode = 2;

// One parameter with its sub-parameters: values[first..last].
struct Group {
  int first = 0;
  int last = 0;
  bool HasSubs() const { return last > first; }
};

class Reader {
 public:
  explicit Reader(const SequenceWatch::Params& p) : p(p) {}
  bool Done() const { return next >= p.count; }
  int Position() const { return next; }
  Group Take() {
    Group g{next, next};
    while (g.last + 1 < p.count && (p.colonAfter & (1u << g.last)) != 0) {
      ++g.last;
    }
    next = g.last + 1;
    return g;
  }
  long Value(int i) const { return i < p.count ? p.values[static_cast<size_t>(i)] : -1; }
  // The text of a group as the program wrote it.
  std::string Text(Group g) const {
    std::string out;
    for (int i = g.first; i <= g.last; ++i) {
      if (i > g.first) {
        out.push_back(':');
      }
      if (p.values[static_cast<size_t>(i)] >= 0) {
        out += std::to_string(p.values[static_cast<size_t>(i)]);
      }
    }
    return out;
  }

 private:
  const SequenceWatch::Params& p;
  int next = 0;
};

std::uint8_t component(long v) {
  return static_cast<std::uint8_t>(std::clamp(v, 0L, 255L));
}

// A colour in the forms xterm reads: "5;n", "2;r;g;b" after the code, or as sub-parameters
// "5:n", "2:r:g:b" and "2:space:r:g:b". Moves the reader past the parameters it used.
std::optional<CellColor> readColor(Reader& r, Group code) {
  if (code.HasSubs()) {
    const int count = code.last - code.first;
    const long mode = r.Value(code.first + 1);
    if (mode == kIndexedMode && count >= 2) {
      return IndexedColor(component(r.Value(code.first + 2)));
    }
    if (mode == kRgbMode && count >= 4) {
      const int red = code.first + (count >= 5 ? 3 : 2);
      return RgbColor(component(r.Value(red)), component(r.Value(red + 1)),
                      component(r.Value(red + 2)));
    }
    return std::nullopt;
  }
  if (r.Done()) {
    return std::nullopt;
  }
  const long mode = r.Value(r.Take().first);
  const int wanted = mode == kIndexedMode ? 1 : mode == kRgbMode ? 3 : 0;
  std::array<long, 3> v{};
  for (int i = 0; i < wanted && !r.Done(); ++i) {
    v[static_cast<size_t>(i)] = r.Value(r.Take().first);
  }
  if (mode == kIndexedMode) {
    return IndexedColor(component(v[0]));
  }
  if (mode == kRgbMode) {
    return RgbColor(component(v[0]), component(v[1]), component(v[2]));
  }
  return std::nullopt;
}

std::string colorParams(long code, CellColor color) {
  const std::string head = std::to_string(code);
  if ((color >> 24) == (IndexedColor(0) >> 24)) {
    return head + ";5;" + std::to_string(color & 0xFF);
  }
  return head + ";2;" + std::to_string((color >> 16) & 0xFF) + ";" +
         std::to_string((color >> 8) & 0xFF) + ";" + std::to_string(color & 0xFF);
}

void append(std::string& out, std::string_view part) {
  if (!out.empty()) {
    out.push_back(';');
  }
  out.append(part);
}

void underline(SgrSplit& s, long style) {
  s.underlined = style > 0;
  s.underline =
      style >= 1 && style <= 5 ? static_cast<UnderlineStyle>(style - 1) : UnderlineStyle::Single;
}

}  // namespace

bool HasExtras(const Pen& pen) {
  return (pen.attrs & (attr::Dim | attr::Overline)) != 0 || pen.underlineColor != kDefaultColor ||
         pen.underline == UnderlineStyle::Dotted || pen.underline == UnderlineStyle::Dashed;
}

bool LibvtermAloneSuffices(const SequenceWatch::Params& params, bool penHasExtras) {
  if (params.colonAfter != 0) {
    return false;
  }
  // Only a reset or "not bold" ends what the pen carries beyond libvterm's attributes.
  for (int i = 0; i < params.count; ++i) {
    // Every value is looked at, a colour's own too: a needless split is only slower.
    switch (params.values[static_cast<size_t>(i)]) {
      case 2:
      case 53:
      case 55:
      case 58:
      case 59:
        return false;
      case -1:
      case 0:
      case 22:
        if (penHasExtras) {
          return false;
        }
        break;
      default:
        break;
    }
  }
  return true;
}

SgrSplit SplitSgr(const SequenceWatch::Params& params) {
  SgrSplit s;
  Reader r(params);
  while (!r.Done()) {
    const Group g = r.Take();
    const long code = r.Value(g.first);
    switch (code) {
      case -1:
      case 0:
        s.dim = s.overline = s.underlined = false;
        s.underline = UnderlineStyle::Single;
        s.underlineColor = kDefaultColor;
        append(s.forwarded, "0");
        break;
      case 2:
        s.dim = true;
        break;
      case 22:
        s.dim = false;
        append(s.forwarded, "22");
        break;
      case 4:
        // libvterm hears of it in a form it knows, in place: the forwarded parameters are
        // never more than the program's.
        underline(s, g.HasSubs() ? r.Value(g.first + 1) : 1);
        append(s.forwarded, *s.underlined ? "4" : "24");
        break;
      case 21:
        underline(s, 2);
        append(s.forwarded, "21");
        break;
      case 24:
        underline(s, 0);
        append(s.forwarded, "24");
        break;
      case 53:
      case 55:
        s.overline = code == 53;
        break;
      case 58:
        if (auto color = readColor(r, g)) {
          s.underlineColor = color;
        }
        break;
      case 59:
        s.underlineColor = kDefaultColor;
        break;
      case 38:
      case 48: {
        // libvterm 0.1.4 reads the empty colour space of "38:2::r:g:b" as the red: a colour in
        // sub-parameters goes to it in the form it knows, never with more parameters.
        if (g.HasSubs()) {
          if (auto color = readColor(r, g)) {
            append(s.forwarded, colorParams(code, *color));
          }
          break;
        }
        // The colour's own parameters go along untouched, never read as attributes.
        std::string text = r.Text(g);
        const int from = r.Position();
        readColor(r, g);
        for (int i = from; i < r.Position(); ++i) {
          text += ';';
          text += r.Text({i, i});
        }
        append(s.forwarded, text);
        break;
      }
      default:
        append(s.forwarded, r.Text(g));
        break;
    }
  }
  return s;
}

void ApplySgr(const SgrSplit& split, Pen& pen) {
  auto set = [&pen](std::uint8_t flag, std::optional<bool> on) {
    if (on) {
      pen.attrs = *on ? pen.attrs | flag : pen.attrs & ~flag;
    }
  };
  set(attr::Dim, split.dim);
  set(attr::Overline, split.overline);
  set(attr::Underline, split.underlined);
  if (split.underlined) {
    pen.underline = *split.underlined ? split.underline : UnderlineStyle::Single;
  }
  if (split.underlineColor) {
    pen.underlineColor = *split.underlineColor;
  }
}

}  // namespace corvane::toolkit::terminal
