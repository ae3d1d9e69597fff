/*
 * The selection is the stretch between `anchor` and `cursor`, in either order. Methods that move
 * them clamp to the buffer and set `reveal`, which the text area acts on and clears.
 */
#include "toolkit/editor/state.h"

#include <utility>

namespace corvane::toolkit::editor {

State::State(std::shared_ptr<Buffer> buffer, std::string fontFamily, float fontSize,
             std::function<bool(const KeyStroke&)> onKey)
    : buffer(std::move(buffer)),
      fontFamily(std::move(fontFamily)),
      fontSize(fontSize),
      onKey(std::move(onKey)) {}

std::pair<Position, Position> State::Selection() const {
  return anchor < cursor ? std::pair{anchor, cursor} : std::pair{cursor, anchor};
}

std::string State::SelectedText() const {
  auto [from, to] = Selection();
  return buffer->TextIn(from, to);
}

void State::MoveTo(Position p, bool extend) {
  cursor = buffer->Clamp(p);
  if (!extend) {
    // Without `extend` the selection collapses to the cursor.
    anchor = cursor;
  }
  reveal = true;
}

void State::Select(Position from, Position to) {
  // `to` becomes the moving end that a later extension shifts.
  anchor = buffer->Clamp(from);
  cursor = buffer->Clamp(to);
  reveal = true;
}

}  // namespace corvane::toolkit::editor
