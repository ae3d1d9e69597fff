/*
 * Lays out a layer's content in the current Dear ImGui window and remembers its measured size,
 * which LayerSize reads before the window is next begun.
 */
#include <imgui_internal.h>

#include "toolkit/imgui_convert.h"
#include "toolkit/layer_px.h"
#include "toolkit/layout_px.h"

namespace corvane::toolkit {

Vec2 LayerSize(FrameState& st, ElementId id) {
  Vec2 size = st.Memo(id).natural;
  return {std::max(size.x, 1.0f), std::max(size.y, 1.0f)};
}

Element LayerContent(Frame& f, ElementId id, const Style& style, Body body) {
  FrameState& st = f.State();
  ElementMemo& memo = st.Memo(id);
  std::vector<Container> outer;
  // The enclosing containers are set aside so the layer does not count towards their size; the
  // later swap restores them.
  outer.swap(st.stack);
  Container root;
  root.inner = Rect::FromSize(FromIm(ImGui::GetWindowPos()), FromIm(ImGui::GetWindowSize()));
  root.align = Align::Stretch;
  root.last = memo.stats;
  root.cursor = root.inner.min.y;
  st.stack.push_back(root);
  Style filling = style;
  filling.grow = 1;
  ImGui::PushOverrideID(id);
  Element el = Column(f, filling, body);
  ImGui::PopID();
  Container done = st.stack.back();
  st.stack.swap(outer);
  // The root holds one child, so its natural size is the layer's.
  Vec2 natural{done.now.maxCross, done.now.sumNatural};
  // The root was given the previous statistics, so a difference means this pass worked from
  // outdated ones.
  if (!done.now.SameAs(memo.stats)) {
    st.unstable = true;
  }
  memo.stats = done.now;
  memo.natural = natural;
  return el;
}

}  // namespace corvane::toolkit
