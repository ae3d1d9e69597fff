#pragma once

#include <functional>
#include <memory>
#include <string>

#include "toolkit/editor/buffer.h"
#include "toolkit/input.h"

namespace corvane::toolkit::editor {

// The small bar at the top of the view.
enum class Bar { None, Find, Replace, GoToLine };

// Where the keys go while the view has the keyboard.
enum class KeyTarget { Text, FindField, ReplaceField, LineField };

struct FindState {
  Bar bar = Bar::None;
  std::string query;
  std::string replacement;
  std::string line;  // the go-to-line field
  bool matchCase = false;
  bool notFound = false;  // the last search found nothing
};

// One open file in the view: the buffer, the view's own settings, the cursor, the selection
// and the scrolling. UI thread only, but for the buffer's modified state.
struct State {
  State(std::shared_ptr<Buffer> buffer, std::string fontFamily, float fontSize,
        std::function<bool(const KeyStroke&)> onKey);

  std::shared_ptr<Buffer> buffer;
  std::string fontFamily;
  float fontSize = 13;
  // Sees each key the view gets before the view acts on it; true when it handled the key.
  std::function<bool(const KeyStroke&)> onKey;

  Position Cursor() const { return cursor; }
  bool HasSelection() const { return anchor != cursor; }
  // The selection in document order; empty when from == to.
  std::pair<Position, Position> Selection() const;
  std::string SelectedText() const;
  // Moves the cursor (clamped to the text) and scrolls it into view; `extend` keeps the anchor.
  void MoveTo(Position p, bool extend = false);
  void Select(Position from, Position to);

  // Held between frames by the view.
  Position cursor;
  Position anchor;
  int goalCell = -1;      // the cell vertical moves aim for; -1: the cursor's own
  double scrollLine = 0;  // first line shown, fractional while the wheel turns
  double scrollCell = 0;  // first cell shown
  bool reveal = false;    // scroll the cursor into view at the next frame
  bool focused = false;
  KeyTarget target = KeyTarget::Text;
  bool dragging = false;
  int visibleLines = 1;         // as laid out last
  unsigned textAreaId = 0;      // the text's element, active while the mouse drags in it
  bool barFieldActive = false;  // the bar's field has Dear ImGui's keyboard
  FindState find;
};

}  // namespace corvane::toolkit::editor
