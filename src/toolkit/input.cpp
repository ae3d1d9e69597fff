#include "toolkit/input.h"

#include <imgui.h>

#include <string>

namespace corvane::toolkit {

bool Shortcut(Frame&, unsigned mods, Key key) {
  const ImGuiIO& io = ImGui::GetIO();
  unsigned held = (io.KeyCtrl ? ModCtrl : 0) | (io.KeyShift ? ModShift : 0) |
                  (io.KeyAlt ? ModAlt : 0) | (io.KeySuper ? ModSuper : 0);
  return held == mods && ImGui::IsKeyPressed(static_cast<int>(key), false);
}

void SetClipboard(Frame&, std::string_view text) {
  ImGui::SetClipboardText(std::string(text).c_str());
}

}  // namespace corvane::toolkit
