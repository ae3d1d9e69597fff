#pragma once
// Placeholder of the editor view's interface until the real view is merged.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/frame.h"
#include "toolkit/input.h"
#include "toolkit/layout.h"

namespace corvane::toolkit::editor {

enum class LineEnding { LF, CRLF };
struct Position {
  int line = 0;
  int column = 0;
};
struct Language {
  std::string displayName;
  std::string definition;
};
inline std::optional<Language> LanguageForFileName(std::string_view name) {
  if (name.ends_with(".py")) return Language{"Python", "python.lang"};
  return std::nullopt;
}

class Buffer {
 public:
  explicit Buffer(std::string_view text) : text(text) {
    auto nl = text.find('\n');
    ending = nl != std::string_view::npos && nl > 0 && text[nl - 1] == '\r' ? LineEnding::CRLF
                                                                           : LineEnding::LF;
  }
  void SetLanguage(const Language&) {}
  std::string Text() const { return text; }
  int LineCount() const {
    return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }
  std::int64_t ByteLength() const { return static_cast<std::int64_t>(text.size()); }
  LineEnding Ending() const { return ending; }
  bool IsModified() const { return revision.load() != saved.load(); }
  std::uint64_t Revision() const { return revision.load(); }
  void MarkSaved() { saved = revision.load(); }
  void MarkSaved(std::uint64_t rev) { saved = rev; }
  void Insert(std::string_view s) {
    text += s;
    ++revision;
  }

 private:
  std::string text;
  LineEnding ending;
  std::atomic<std::uint64_t> revision{0}, saved{0};
};

struct State {
  State(std::shared_ptr<Buffer> buffer, std::string fontFamily, float fontSize,
        std::function<bool(const KeyStroke&)> onKey)
      : buffer(std::move(buffer)), fontFamily(std::move(fontFamily)), fontSize(fontSize),
        onKey(std::move(onKey)) {}
  std::shared_ptr<Buffer> buffer;
  std::string fontFamily;
  float fontSize;
  std::function<bool(const KeyStroke&)> onKey;
  Position Cursor() const { return {}; }
};

struct ViewStyle {
  float grow = 1;
  bool takeFocus = false;
  bool keyboard = true;
  std::string_view key{};
};
struct ViewResult {
  Element element{};
  bool focused = false;
};
inline ViewResult View(Frame& f, State&, const ViewStyle& style = {}) {
  return {toolkit::Column(f, {.grow = style.grow}, [](const Element&) {}), false};
}

}  // namespace corvane::toolkit::editor
