#include "toolkit/input.h"

#include <imgui.h>

#include <string>

#include "toolkit/frame_state.h"

namespace corvane::toolkit {

bool Shortcut(Frame& f, unsigned mods, Key key) {
  for (KeyStroke& stroke : f.State().strokes) {
    if (!stroke.taken && !stroke.repeat && stroke.key == key && stroke.mods == mods) {
      stroke.taken = true;
      return true;
    }
  }
  return false;
}

std::vector<std::string> TakeDroppedFiles(Frame& f, Rect area) {
  std::optional<DroppedFiles>& dropped = f.State().dropped;
  if (!dropped || !area.Contains(dropped->at)) {
    return {};
  }
  return std::exchange(dropped, std::nullopt)->paths;
}

void SetClipboard(Frame&, std::string_view text) {
  ImGui::SetClipboardText(std::string(text).c_str());
}

}  // namespace corvane::toolkit
