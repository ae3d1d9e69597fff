// Terminal engine throughput: 100 MiB of mixed output (plain text, SGR colours, CJK, lines
// redrawn in place, scrolling), then 100 MiB of plain ASCII lines, through the view's engine
// at 160×48, beside libvterm's state
// layer alone with callbacks that do nothing on the same bytes, which is as fast as any screen
// over it can go. Both are fed the same 64 KiB pieces a reader would hand over; runs alternate.
#include <vterm.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/terminal/engine.h"

namespace {

constexpr size_t kTotal = 100u << 20;
constexpr size_t kChunk = 64u << 10;
constexpr int kCols = 160;
constexpr int kRows = 48;
constexpr int kRuns = 3;

class Random {
 public:
  std::uint64_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  size_t Below(size_t n) { return static_cast<size_t>(Next() % n); }

 private:
  std::uint64_t state = 0x9E3779B97F4A7C15u;
};

constexpr std::array<std::string_view, 16> kWords = {
    "session", "connect", "the",  "upload", "error",  "host", "key",      "127.0.0.1",
    "done",    "bytes",   "42ms", "ok",     "remote", "file", "/usr/lib", "--verbose"};
constexpr std::array<std::string_view, 8> kCjk = {"终端", "会话", "文件",   "传输",
                                                  "连接", "主机", "已完成", "错误"};

void appendWords(std::string& out, Random& rnd, int columns) {
  for (int used = 0; used < columns;) {
    std::string_view w = kWords[rnd.Below(kWords.size())];
    out += w;
    out += ' ';
    used += static_cast<int>(w.size()) + 1;
  }
}

// Output as busy programs write it: a compiler's or a logger's coloured lines, text in Chinese,
// progress lines rewritten in place, the odd line longer than the screen.
std::string mixedOutput(size_t bytes) {
  Random rnd;
  std::string out;
  out.reserve(bytes + 4096);
  while (out.size() < bytes) {
    switch (rnd.Below(10)) {
      case 0:
      case 1:
      case 2:
      case 3:
        appendWords(out, rnd, 20 + static_cast<int>(rnd.Below(120)));
        break;
      case 4:
      case 5:
        for (int i = 0, n = 2 + static_cast<int>(rnd.Below(6)); i < n; ++i) {
          switch (rnd.Below(4)) {
            case 0:
              out += "\x1b[3" + std::to_string(rnd.Below(8)) + "m";
              break;
            case 1:
              out += "\x1b[1;38;5;" + std::to_string(rnd.Below(256)) + "m";
              break;
            case 2:
              out += "\x1b[38;2;" + std::to_string(rnd.Below(256)) + ";" +
                     std::to_string(rnd.Below(256)) + ";" + std::to_string(rnd.Below(256)) + "m";
              break;
            default:
              out += "\x1b[4;48;5;" + std::to_string(rnd.Below(256)) + "m";
              break;
          }
          appendWords(out, rnd, 4 + static_cast<int>(rnd.Below(16)));
          out += "\x1b[0m";
        }
        break;
      case 6:
      case 7:
        for (int used = 0, n = 10 + static_cast<int>(rnd.Below(60)); used < n; used += 2) {
          out += kCjk[rnd.Below(kCjk.size())];
          if (rnd.Below(3) == 0) {
            out += ' ';
            out += kWords[rnd.Below(kWords.size())];
          }
        }
        break;
      case 8:
        for (int pct = 0; pct <= 100; pct += 10) {
          out += "\r\x1b[K\x1b[32m[" + std::to_string(pct) + "%]\x1b[0m ";
          appendWords(out, rnd, 30);
        }
        break;
      default:
        appendWords(out, rnd, 170 + static_cast<int>(rnd.Below(200)));
        break;
    }
    out += "\r\n";
  }
  return out;
}

// Plain log lines: ASCII words, no colour, 20 to 160 columns.
std::string asciiOutput(size_t bytes) {
  Random rnd;
  std::string out;
  out.reserve(bytes + 4096);
  while (out.size() < bytes) {
    appendWords(out, rnd, 20 + static_cast<int>(rnd.Below(140)));
    out += "\r\n";
  }
  return out;
}

double secondsFor(const std::string& data, const std::function<void(std::string_view)>& feed) {
  auto start = std::chrono::steady_clock::now();
  for (size_t at = 0; at < data.size(); at += kChunk) {
    feed(std::string_view(data).substr(at, kChunk));
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Every callback present and doing nothing: a scrolled region counts as handled, so libvterm
// does not fall back to moving and erasing cells itself.
template <class... Args>
int nothing(Args...) {
  return 1;
}

double stateLayerAlone(const std::string& data) {
  static constexpr VTermStateCallbacks kNone = {
      .putglyph = nothing<VTermGlyphInfo*, VTermPos, void*>,
      .movecursor = nothing<VTermPos, VTermPos, int, void*>,
      .scrollrect = nothing<VTermRect, int, int, void*>,
      .moverect = nothing<VTermRect, VTermRect, void*>,
      .erase = nothing<VTermRect, int, void*>,
      .initpen = nothing<void*>,
      .setpenattr = nothing<VTermAttr, VTermValue*, void*>,
      .settermprop = nothing<VTermProp, VTermValue*, void*>,
      .bell = nothing<void*>,
      .resize = nothing<int, int, VTermPos*, void*>,
      .setlineinfo = nothing<int, const VTermLineInfo*, const VTermLineInfo*, void*>,
  };
  VTerm* vt = vterm_new(kRows, kCols);
  vterm_set_utf8(vt, 1);
  VTermState* state = vterm_obtain_state(vt);
  vterm_state_set_callbacks(state, &kNone, nullptr);
  vterm_state_reset(state, 1);
  double s = secondsFor(
      data, [&](std::string_view piece) { vterm_input_write(vt, piece.data(), piece.size()); });
  vterm_free(vt);
  return s;
}

double engine(const std::string& data) {
  corvane::toolkit::terminal::Engine e(kCols, kRows, 10000);
  return secondsFor(data, [&](std::string_view piece) {
    e.Feed(piece);
    e.TakeReplies();
    e.TakeTitle();
  });
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Figures {
  double ceiling;
  double ours;
};

Figures measure(const std::string& data) {
  const double mib = static_cast<double>(data.size()) / (1 << 20);
  std::vector<double> ceiling;
  std::vector<double> ours;
  for (int i = 0; i < kRuns; ++i) {
    ceiling.push_back(mib / stateLayerAlone(data));
    ours.push_back(mib / engine(data));
  }
  return {median(ceiling), median(ours)};
}

}  // namespace

int main() {
  std::printf("terminal engine, 100 MiB at %dx%d in %zu KiB pieces, median of %d\n", kCols, kRows,
              kChunk >> 10, kRuns);
  Figures mixed = measure(mixedOutput(kTotal));
  std::printf("  mixed output (colours, Chinese, lines redrawn, long lines)\n");
  std::printf("    libvterm state layer, empty callbacks  %7.1f MiB/s\n", mixed.ceiling);
  std::printf("    engine (state layer + our screen)      %7.1f MiB/s   %.2f of it (goal 0.85)\n",
              mixed.ours, mixed.ours / mixed.ceiling);
  Figures ascii = measure(asciiOutput(kTotal));
  std::printf("  plain ASCII lines\n");
  std::printf("    libvterm state layer, empty callbacks  %7.1f MiB/s\n", ascii.ceiling);
  std::printf("    engine (state layer + our screen)      %7.1f MiB/s   %.2f of it\n", ascii.ours,
              ascii.ours / ascii.ceiling);
  return 0;
}
