#include "toolkit/editor/highlight.h"

#include <srchilite/formattermanager.h>
#include <srchilite/formatterparams.h>
#include <srchilite/sourcehighlighter.h>

#include <algorithm>
#include <utility>

#include "toolkit/editor/definitions.h"

namespace corvane::toolkit::editor {
namespace {

// The library's element names, as its definition files use them, by the kind we colour.
// How far below the coloured lines a view may start before colouring restarts near it, and how
// far above the view the restart happens (room for a comment or string open above it).
constexpr int kFarLines = 300;
constexpr int kLookBackLines = 60;
// The library's time grows with the square of a line's length (a 4 KB line of script takes a
// quarter of a second): longer lines, minified code or data on one line, stay plain, and the
// state before them carries past.
constexpr size_t kLongestColouredLine = 512;

constexpr std::pair<std::string_view, TokenKind> kElements[] = {
    {"keyword", TokenKind::Keyword},      {"type", TokenKind::Type},
    {"classname", TokenKind::Type},       {"usertype", TokenKind::Type},
    {"string", TokenKind::String},        {"regexp", TokenKind::String},
    {"specialchar", TokenKind::String},   {"comment", TokenKind::Comment},
    {"todo", TokenKind::Comment},         {"number", TokenKind::Number},
    {"preproc", TokenKind::Preprocessor}, {"function", TokenKind::Function},
    {"variable", TokenKind::Variable},    {"label", TokenKind::Variable},
    {"symbol", TokenKind::Symbol},        {"cbracket", TokenKind::Symbol},
};

// Notes each piece the library formats as a span of the line being coloured.
class SpanRecorder : public srchilite::Formatter {
 public:
  SpanRecorder(std::vector<Span>*& out, TokenKind kind) : out(out), kind(kind) {}
  void format(const std::string& s, const srchilite::FormatterParams* params) override {
    if (out == nullptr || params == nullptr || params->start < 0 || s.empty()) {
      return;
    }
    if (!out->empty() && out->back().kind == kind &&
        out->back().start + out->back().length == params->start) {
      out->back().length += static_cast<int>(s.size());
      return;
    }
    out->push_back({params->start, static_cast<int>(s.size()), kind});
  }

 private:
  std::vector<Span>*& out;
  TokenKind kind;
};

// The state a line ends in; null pointers stand for the definition's start state.
struct EndState {
  srchilite::HighlightStatePtr state;
  srchilite::HighlightStateStackPtr stack;

  bool operator==(const EndState& o) const {
    auto stackOf = [](const EndState& e) {
      return e.stack ? e.stack->size() : srchilite::HighlightStateStack::size_type{0};
    };
    if (state != o.state || stackOf(*this) != stackOf(o)) {
      return false;
    }
    return stackOf(*this) == 0 || *stack == *o.stack;
  }
};

struct LineColors {
  std::vector<Span> spans;
  EndState end;
  bool colored = false;  // spans and end were worked out for the line's text at some point
  bool fresh = false;    // ... from its text now and the end state now stored before it
};

}  // namespace

struct Highlighter::Impl {
  explicit Impl(srchilite::HighlightStatePtr start)
      : start(start),
        manager(srchilite::FormatterPtr(new SpanRecorder(current, TokenKind::Normal))),
        highlighter(start) {
    for (auto [name, kind] : kElements) {
      manager.addFormatter(std::string(name),
                           srchilite::FormatterPtr(new SpanRecorder(current, kind)));
    }
    highlighter.setFormatterManager(&manager);
    highlighter.setFormatterParams(&params);
    highlighter.setOptimize(false);  // spans need the start of every piece
  }

  void restore(const EndState& from) {
    if (from.state == nullptr) {
      highlighter.setCurrentState(start);
      highlighter.clearStateStack();
      return;
    }
    highlighter.setCurrentState(from.state);
    highlighter.setStateStack(
        srchilite::HighlightStateStackPtr(new srchilite::HighlightStateStack(*from.stack)));
  }

  EndState capture() {
    srchilite::HighlightStateStackPtr stack = highlighter.getStateStack();
    if (highlighter.getCurrentState() == start && (stack == nullptr || stack->empty())) {
      return {};
    }
    return {highlighter.getCurrentState(),
            srchilite::HighlightStateStackPtr(new srchilite::HighlightStateStack(*stack))};
  }

  srchilite::HighlightStatePtr start;
  std::vector<Span>* current = nullptr;
  srchilite::FormatterManager manager;
  srchilite::FormatterParams params;
  srchilite::SourceHighlighter highlighter;
  std::vector<LineColors> lines;  // grows as lines get coloured
};

std::unique_ptr<Highlighter> Highlighter::For(const Language& language,
                                              const std::string& dataDir) {
  srchilite::HighlightStatePtr start = LoadDefinition(dataDir, language.definition);
  if (start == nullptr) {
    return nullptr;
  }
  return std::unique_ptr<Highlighter>(new Highlighter(std::make_unique<Impl>(start)));
}

Highlighter::Highlighter(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}

Highlighter::~Highlighter() = default;

void Highlighter::Replaced(int first, int removed, int added) {
  std::vector<LineColors>& lines = impl->lines;
  const int known = static_cast<int>(lines.size());
  if (first < known) {
    const int end = std::min(first + removed, known);
    auto at = lines.begin() + first;
    lines.erase(at, lines.begin() + end);
    lines.insert(lines.begin() + first, static_cast<size_t>(added), LineColors{});
  }
  if (first < anchor) {
    anchor = first;  // lines before the restart changed: restart at them
  }
  ready = std::min(ready, first);
}

bool Highlighter::Prepare(const std::vector<std::string>& text, int first, int last,
                          std::chrono::steady_clock::time_point deadline) {
  std::vector<LineColors>& lines = impl->lines;
  last = std::min(last, static_cast<int>(text.size()) - 1);
  if (first - ready > kFarLines || first < anchor) {
    anchor = std::max(0, first - kLookBackLines);
    ready = anchor;
  }
  if (ready > last) {
    return true;
  }
  // Colouring may copy the library's states, whose counter loaders on other threads also bump.
  std::lock_guard lock(DefinitionsMutex());
  if (static_cast<int>(lines.size()) <= last) {
    lines.resize(static_cast<size_t>(last) + 1);
  }
  while (ready <= last) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    LineColors& line = lines[static_cast<size_t>(ready)];
    EndState before = line.colored ? line.end : EndState{};
    const bool hadEnd = line.colored;
    impl->restore(ready == anchor ? EndState{} : lines[static_cast<size_t>(ready) - 1].end);
    line.spans.clear();
    if (const std::string& lineText = text[static_cast<size_t>(ready)];
        lineText.size() <= kLongestColouredLine) {
      impl->current = &line.spans;
      impl->highlighter.highlightParagraph(lineText);
      impl->current = nullptr;
    }
    line.end = impl->capture();
    line.colored = true;
    line.fresh = true;
    ++ready;
    const bool sameEnd = hadEnd && before == line.end;
    if (!sameEnd && ready < static_cast<int>(lines.size())) {
      lines[static_cast<size_t>(ready)].fresh = false;
    }
    if (sameEnd) {
      // The lines after were coloured from this very state: they stand until the next change.
      while (ready < static_cast<int>(lines.size()) && lines[static_cast<size_t>(ready)].fresh) {
        ++ready;
      }
    }
  }
  return true;
}

const std::vector<Span>* Highlighter::Spans(int line) const {
  if (line < 0 || line >= static_cast<int>(impl->lines.size())) {
    return nullptr;
  }
  const LineColors& colors = impl->lines[static_cast<size_t>(line)];
  return colors.colored ? &colors.spans : nullptr;
}

}  // namespace corvane::toolkit::editor
