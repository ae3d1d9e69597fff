/*
 * Passes a finished selection to the primary selection and clipboard, and settles whether a right
 * click pastes or opens the caller's menu.
 */
#include "toolkit/terminal/clipboard_gestures.h"

#include <imgui.h>

#include "toolkit/input.h"
#include "toolkit/terminal/element.h"

namespace corvane::toolkit {

void OfferFinishedSelection(Frame& f, const terminal::View& view, bool toClipboard) {
  if (view.selecting || !view.HasSelection()) {
    return;
  }
  const std::string text = view.SelectedText();
  SetPrimarySelection(f, text);
  if (toClipboard) {
    SetClipboard(f, text);
  }
}

bool RightClickOpensMenu(terminal::View& view, bool rightClicked, bool rightButtonPastes) {
  if (!rightClicked) {
    return false;
  }
  // A paste returns false, so one click never both pastes and opens the menu.
  if (rightButtonPastes && !ImGui::GetIO().KeyShift) {
    PasteIntoTerminal(view);
    return false;
  }
  return true;
}

}  // namespace corvane::toolkit
