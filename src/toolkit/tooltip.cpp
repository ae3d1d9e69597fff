/*
 * Shows a small text popup for an element that has stayed hovered long enough. It is called anew
 * each frame: until the delay has passed it only books a later frame, so the popup still appears
 * when no input arrives to cause one. After that it draws the text in an ImGui tooltip window and
 * records it with its rectangle.
 */
#include "toolkit/tooltip.h"

#include <imgui.h>

#include "toolkit/frame_state.h"
#include "toolkit/imgui_convert.h"
#include "toolkit/text_px.h"

namespace corvane::toolkit {
namespace {

constexpr float kTooltipFontSize = 12;

}  // namespace

void Tooltip(Frame& f, const Element& element, std::string_view text) {
  FrameState& st = f.State();
  if (!element.Hovered || ImGui::IsAnyMouseDown() || st.drag.active) {
    return;
  }
  const double since = st.Memo(element.Id).hoverSince;
  const double shownAt = since + st.theme.TooltipDelay;
  if (since < 0 || st.now < shownAt) {
    // With a hover since 10.0, a delay of 0.5 and the clock at 10.2, the next frame is asked for
    // in 0.3 seconds. A negative start means no hover time is noted yet, so the whole delay is
    // waited.
    f.RequestFrameAfter(since < 0 ? st.theme.TooltipDelay : shownAt - st.now);
    return;
  }
  GlyphAtlas::Baked font = FontFor(st, {.size = kTooltipFontSize}, text);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {8 * st.scale, 5 * st.scale});
  ImGui::PushStyleVar(ImGuiStyleVar_PopupRounding, (st.theme.Radius - 2) * st.scale);
  ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_PopupBg, ToVec4(st.theme.TooltipBackground));
  ImGui::PushStyleColor(ImGuiCol_Text, ToVec4(st.theme.TooltipText));
  ImGui::BeginTooltip();
  ImGui::PushFont(font.font);
  ImGui::SetWindowFontScale(font.drawSize / font.font->FontSize);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  // Must directly follow the text call, since the item rectangle is that of the last item
  // submitted.
  st.Record(st.texts, text, Rect{FromIm(ImGui::GetItemRectMin()), FromIm(ImGui::GetItemRectMax())},
            GlyphAtlas::HasGlyphs(font.font, text));
  ImGui::PopFont();
  ImGui::EndTooltip();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
}

}  // namespace corvane::toolkit
