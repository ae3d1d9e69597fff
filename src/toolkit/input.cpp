#include "toolkit/input.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "toolkit/frame_state.h"

namespace corvane::toolkit {

bool Shortcut(Frame& f, unsigned mods, Key key) {
  const ImGuiIO& io = ImGui::GetIO();
  unsigned held = (io.KeyCtrl ? ModCtrl : 0) | (io.KeyShift ? ModShift : 0) |
                  (io.KeyAlt ? ModAlt : 0) | (io.KeySuper ? ModSuper : 0);
  if (held != mods || !KeyPressed(f, key, false)) {
    return false;
  }
  f.State().shortcutKeys.push_back(static_cast<int>(key));
  return true;
}

bool KeyPressed(Frame& f, Key key, bool repeat) {
  const std::vector<int>& taken = f.State().shortcutKeys;
  return ImGui::IsKeyPressed(static_cast<int>(key), repeat) &&
         std::ranges::find(taken, static_cast<int>(key)) == taken.end();
}

void SetClipboard(Frame&, std::string_view text) {
  ImGui::SetClipboardText(std::string(text).c_str());
}

}  // namespace corvane::toolkit
