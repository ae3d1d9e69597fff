/*
 * Answers questions about the frame's input from the shared FrameState, where a stroke or a drop
 * goes to the first caller that claims it, and passes clipboard, selection and attention requests
 * outwards.
 */
#include "toolkit/input.h"

#include <imgui.h>

#include <string>

#include "toolkit/frame_state.h"

namespace corvane::toolkit {

bool Shortcut(Frame& f, unsigned mods, Key key) {
  for (KeyStroke& stroke : f.State().strokes) {
    if (!stroke.taken && !stroke.repeat && stroke.key == key && stroke.mods == mods) {
      // The stroke is marked, not erased: when two matching strokes arrive in one frame, a second
      // call takes the second.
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

void SetPrimarySelection(Frame& f, std::string_view text) {
  FrameState& st = f.State();
  if (st.setPrimary) {
    st.setPrimary(std::string(text));
  } else {
    // Without a platform setter the text stays here, where PrimarySelection finds it if there is
    // no getter either.
    st.ownPrimary = text;
  }
}

void RequestAttention(Frame& f) {
  FrameState& st = f.State();
  ++st.attentionRequests;
  if (st.requestAttention) {
    st.requestAttention();
  }
}

std::string PrimarySelection(Frame& f) {
  FrameState& st = f.State();
  return st.getPrimary ? st.getPrimary() : st.ownPrimary;
}

}  // namespace corvane::toolkit
