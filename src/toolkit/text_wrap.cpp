#include "toolkit/text_wrap.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <optional>

namespace corvane::toolkit {
namespace {

// Scripts written without spaces, where a line may break between characters.
bool breaksAnywhere(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

// Punctuation that closes a phrase stays at the end of its line.
bool closesPhrase(char32_t c) {
  static constexpr std::u32string_view kClosing = U"，。、；：？！）》」』】〉”’,.;:?!)]}";
  return kClosing.find(c) != std::u32string_view::npos;
}

struct Glyph {
  char32_t c;
  size_t begin;
  size_t end;
};

std::optional<Glyph> decodeAt(std::string_view text, size_t at) {
  if (at >= text.size()) {
    return std::nullopt;
  }
  unsigned int c = 0;
  int n = ImTextCharFromUtf8(&c, text.data() + at, text.data() + text.size());
  return Glyph{static_cast<char32_t>(c), at, at + static_cast<size_t>(std::max(n, 1))};
}

size_t skipSpaces(std::string_view text, size_t at) {
  while (at < text.size() && text[at] == ' ') {
    ++at;
  }
  return at;
}

std::string_view trimEnd(std::string_view line) {
  while (!line.empty() && line.back() == ' ') {
    line.remove_suffix(1);
  }
  return line;
}

// Breaks one paragraph (no line feeds) into lines.
void wrapParagraph(std::string_view text, float width, FunctionRef<float(char32_t)> advance,
                   std::vector<std::string_view>& lines) {
  size_t start = 0;
  while (start < text.size()) {
    float used = 0;
    size_t breakAt = 0;  // the best break found in this line: where the next line would start
    size_t lineEnd = 0;  // where this line ends at that break
    size_t at = start;
    char32_t previous = 0;
    std::optional<Glyph> g;
    while ((g = decodeAt(text, at))) {
      if (at > start && !closesPhrase(g->c) && (breaksAnywhere(g->c) || breaksAnywhere(previous))) {
        breakAt = lineEnd = at;
      }
      if (g->c == U' ') {
        // Spaces hang past the end of a line: the break swallows them.
        const size_t after = skipSpaces(text, at);
        if (at > start) {
          lineEnd = at;
          breakAt = after;
        }
        used += advance(U' ') * static_cast<float>(after - at);
        previous = U' ';
        at = after;
        continue;
      }
      used += advance(g->c);
      if (used > width && at > start) {
        break;
      }
      previous = g->c;
      at = g->end;
    }
    if (!g) {
      lines.push_back(trimEnd(text.substr(start)));
      return;
    }
    if (breakAt <= start) {
      breakAt = lineEnd = at;  // a word longer than the line
    }
    lines.push_back(trimEnd(text.substr(start, lineEnd - start)));
    start = breakAt;
  }
}

}  // namespace

std::vector<std::string_view> WrapLines(std::string_view text, float width,
                                        FunctionRef<float(char32_t)> advance) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (true) {
    size_t end = text.find('\n', start);
    std::string_view paragraph =
        text.substr(start, end == std::string_view::npos ? text.npos : end - start);
    if (paragraph.empty()) {
      lines.push_back(paragraph);
    } else {
      wrapParagraph(paragraph, width, advance, lines);
    }
    if (end == std::string_view::npos) {
      return lines;
    }
    start = end + 1;
  }
}

}  // namespace corvane::toolkit
