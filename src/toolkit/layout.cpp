/*
 * Lays out nested boxes in one walk, using sums measured when the same boxes were last walked. A
 * container takes its place from the size in its memo, pushes itself on the state's stack and runs
 * its body, where children call Place and then NoteChild on the stack's top. FinishContainer
 * stores the new sums and marks the state unstable when they differ from those the children were
 * placed by. A container must be popped before its parent is told its size.
 */
#include "toolkit/layout.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "toolkit/anim_px.h"
#include "toolkit/imgui_convert.h"
#include "toolkit/layout_px.h"
#include "toolkit/paint_px.h"

namespace corvane::toolkit {
namespace {

constexpr float kSideWheelStep = 60;  // units a notch of the wheel moves a sideways row

float mainOf(Vec2 v, bool horizontal) {
  return horizontal ? v.x : v.y;
}
float crossOf(Vec2 v, bool horizontal) {
  return horizontal ? v.y : v.x;
}
Vec2 fromAxes(float main, float cross, bool horizontal) {
  return horizontal ? Vec2{main, cross} : Vec2{cross, main};
}

bool nearlyEqual(Vec2 a, Vec2 b) {
  return std::abs(a.x - b.x) < 0.5f && std::abs(a.y - b.y) < 0.5f;
}

ImGuiMouseCursor toImGui(Cursor c) {
  switch (c) {
    case Cursor::Hand:
      return ImGuiMouseCursor_Hand;
    case Cursor::Text:
      return ImGuiMouseCursor_TextInput;
    case Cursor::ResizeHorizontal:
      return ImGuiMouseCursor_ResizeEW;
    case Cursor::ResizeVertical:
      return ImGuiMouseCursor_ResizeNS;
    case Cursor::Arrow:
      break;
  }
  return ImGuiMouseCursor_Arrow;
}

// Hover is geometric so that a row stays hovered while the pointer is on a button inside it.
bool pointerOver(Rect r) {
  // The flag keeps hover alive while an item holds the mouse button. The rectangle test also
  // respects the current clip rectangle, so a part cut out of sight does not count.
  return ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
         ImGui::IsMouseHoveringRect(ToIm(r.min), ToIm(r.max));
}

void interact(FrameState& st, const Style& s, Rect rect, ElementMemo& memo, Element& el) {
  el.Hovered = pointerOver(rect);
  if (!el.Hovered) {
    memo.hoverSince = -1;
  } else if (memo.hoverSince < 0) {
    memo.hoverSince = st.now;
  }
  if (s.clickable) {
    ImRect bb(ToIm(rect.min), ToIm(rect.max));
    if (ImGui::ItemAdd(bb, el.Id)) {
      bool hovered = false;
      bool held = false;
      // Hover is not gated on the last frame's hovered item, so a click that arrives with the
      // pointer's motion reaches the innermost control; the containers it sits in let it take
      // the press (see container()).
      el.Clicked = ImGui::ButtonBehavior(bb, el.Id, &hovered, &held);
      ImGui::SetItemAllowOverlap();
      el.Pressed = held;
      bool itemHovered = ImGui::IsItemHovered();
      el.DoubleClicked = itemHovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
      el.RightClicked = itemHovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right);
    }
  }
  if (el.Hovered && s.cursor != Cursor::Arrow) {
    ImGui::SetMouseCursor(toImGui(s.cursor));
  }
}

Color backgroundFor(const Style& s, const Element& el) {
  Color hover = s.hoverBackground.IsTransparent() ? s.background : s.hoverBackground;
  Color pressed = s.pressedBackground.IsTransparent() ? hover : s.pressedBackground;
  if (el.Pressed) {
    return pressed;
  }
  return el.Hovered ? hover : s.background;
}

// The memo reference is used again after the body has run, so it must stay good while children add
// memos of their own. The place comes from the old natural size, but the parent is told the new
// one.
Element container(Frame& f, const Style& s, bool horizontal, Body body) {
  FrameState& st = f.State();
  ElementId id = st.NextId(s.key);
  ElementMemo& memo = st.Memo(id);
  Rect rect = Place(st, s, NaturalSize(st, s, memo.natural));
  Begun begun = BeginElement(f, s, id, rect);
  rect = begun.rect;
  if (s.clip) {
    ImGui::PushClipRect(ToIm(rect.min), ToIm(rect.max), true);
  }
  ImGui::PushOverrideID(id);
  st.stack.push_back(MakeContainer(st, s, id, rect, horizontal, memo));
  body(begun.element);
  Container done = st.stack.back();
  st.stack.pop_back();
  ImGui::PopID();
  if (s.clip) {
    ImGui::PopClipRect();
  }
  Vec2 content = FinishContainer(st, s, done, memo);
  NoteChild(st, s, NaturalSize(st, s, content));
  Element el = begun.element;
  if (el.Pressed && ImGui::GetActiveID() != id) {
    // A control inside took the press the container saw first in this frame: the press is
    // the control's alone.
    el.Pressed = false;
    el.Clicked = false;
  }
  return el;
}

}  // namespace

// The order of the steps settles conflicts: the maximum also caps a fixed width, and the minimum
// beats both. At scale 1, content of 500 with maxWidth 300 and minWidth 320 gives 320.
Vec2 NaturalSize(const FrameState& st, const Style& s, Vec2 content) {
  Vec2 n = content;
  if (s.width >= 0) {
    n.x = st.Px(s.width);
  }
  if (s.height >= 0) {
    n.y = st.Px(s.height);
  }
  if (s.maxWidth >= 0) {
    n.x = std::min(n.x, st.Px(s.maxWidth));
  }
  return {std::max(n.x, st.Px(s.minWidth)), std::max(n.y, st.Px(s.minHeight))};
}

// Works from the last pass's sums, since later siblings are not known yet. With 300 pixels inside,
// gaps of 10 and three children of 50, spare is 300 - 150 - 20 = 130, so a sole growing child
// becomes 180.
Rect Place(FrameState& st, const Style& s, Vec2 natural) {
  Container& c = st.stack.back();
  const bool h = c.horizontal;
  const float innerMain = mainOf(c.inner.Size(), h);
  const float innerCross = crossOf(c.inner.Size(), h);
  const float naturalMain = mainOf(natural, h);
  const float gaps = c.gap * static_cast<float>(std::max(c.last.count - 1, 0));
  const float spare = c.unbounded ? 0 : innerMain - c.last.sumNatural - gaps;

  float size = naturalMain;
  if (spare > 0 && s.grow > 0 && c.last.sumGrow > 0) {
    size += spare * s.grow / c.last.sumGrow;
  } else if (spare < 0 && s.shrink && c.last.sumShrink > 0) {
    float minimum = st.Px(h ? s.minWidth : s.minHeight);
    // The loss follows natural size: shrinkable children of 100 and 150 that lack 50 between them
    // give up 20 and 30.
    size = std::max(minimum, naturalMain + spare * naturalMain / c.last.sumShrink);
  }
  // The shift is applied once, ahead of the first child, as the count stays 0 until NoteChild
  // runs. Growing children take up the spare space themselves, so they rule it out.
  if (c.now.count == 0 && spare > 0 && c.last.sumGrow == 0) {
    c.cursor += c.justify == Justify::Center ? spare / 2 : c.justify == Justify::End ? spare : 0;
  }

  const bool fixedCross = h ? s.height >= 0 : s.width >= 0;
  float crossSize = crossOf(natural, h);
  if (c.align == Align::Stretch && !fixedCross) {
    // Content wider than the container gives way as far as its minimum allows, so that a row
    // of many children shrinks them rather than reaching past the window.
    crossSize = std::max(innerCross, st.Px(h ? s.minHeight : s.minWidth));
  }
  float crossPos = crossOf(c.inner.min, h);
  if (c.align == Align::Center) {
    crossPos += (innerCross - crossSize) / 2;
  } else if (c.align == Align::End) {
    crossPos += innerCross - crossSize;
  }
  Vec2 origin = fromAxes(c.cursor, crossPos, h);
  // The cursor keeps its fraction and only the origin is rounded, so errors do not add up:
  // children of 10.4 without a gap start at 0, 10 and 21.
  c.cursor += size + c.gap;
  // Elements sit on whole pixels so that text and hairlines stay crisp.
  origin = {std::round(origin.x), std::round(origin.y)};
  return Rect::FromSize(origin, fromAxes(size, crossSize, h));
}

// Sums natural sizes, not the grown or shrunk ones Place returned; otherwise the next pass would
// share out space from its own result.
void NoteChild(FrameState& st, const Style& s, Vec2 natural) {
  Container& c = st.stack.back();
  const float naturalMain = mainOf(natural, c.horizontal);
  c.now.sumNatural += naturalMain;
  c.now.sumGrow += s.grow;
  if (s.shrink) {
    c.now.sumShrink += naturalMain;
  }
  c.now.maxCross = std::max(c.now.maxCross, crossOf(natural, c.horizontal));
  ++c.now.count;
}

Rect PlaceLeaf(FrameState& st, const Style& s, Vec2 content) {
  Vec2 natural = NaturalSize(st, s, content);
  Rect rect = Place(st, s, natural);
  NoteChild(st, s, natural);
  return rect;
}

// The spring moves the rectangle before hover, clicks and drawing use it, so the pointer hits what
// is seen. Callers must lay children out in the returned rect, not in the one they passed.
Begun BeginElement(Frame& f, const Style& s, ElementId id, Rect rect) {
  FrameState& st = f.State();
  ElementMemo& memo = st.Memo(id);
  if (s.transition != nullptr) {
    rect = SpringMove(st, memo, rect, *s.transition);
  }
  memo.rect = rect;
  if (!s.key.empty()) {
    st.Record(st.keyed, s.key, rect);
  }
  Element el;
  el.Id = id;
  el.Bounds = st.ToUnits(rect);
  interact(st, s, rect, memo, el);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  DropShadowPx(dl, rect, st.Px(s.radius), s.shadow, st.scale);
  FillRectPx(dl, rect, backgroundFor(s, el), st.Px(s.radius));
  StrokeRectPx(dl, rect, s.border, st.Px(s.radius), st.Px(s.borderWidth));
  return {el, rect, &memo};
}

Container MakeContainer(const FrameState& st, const Style& s, ElementId id, Rect rect,
                        bool horizontal, const ElementMemo& memo) {
  Container c;
  c.id = id;
  c.horizontal = horizontal;
  c.inner = {{rect.min.x + st.Px(s.padding.left), rect.min.y + st.Px(s.padding.top)},
             {rect.max.x - st.Px(s.padding.right), rect.max.y - st.Px(s.padding.bottom)}};
  c.gap = st.Px(s.gap);
  c.align = s.align;
  c.justify = s.justify;
  c.last = memo.stats;
  c.cursor = mainOf(c.inner.min, horizontal);
  return c;
}

// Children of 50, 30 and 20 with gaps of 8 and padding of 10 a side give 100 + 16 + 20 = 136 along
// the axis. An empty container comes to its padding alone.
Vec2 FinishContainer(FrameState& st, const Style& s, const Container& done, ElementMemo& memo) {
  const bool h = done.horizontal;
  float gaps = done.gap * static_cast<float>(std::max(done.now.count - 1, 0));
  float main =
      done.now.sumNatural + gaps + st.Px(h ? s.padding.Horizontal() : s.padding.Vertical());
  float cross = done.now.maxCross + st.Px(h ? s.padding.Vertical() : s.padding.Horizontal());
  Vec2 content = fromAxes(main, cross, h);
  // The sums are compared as well as the size, because an equal total can hide different grow or
  // shrink shares.
  if (!done.now.SameAs(memo.stats) || !nearlyEqual(content, memo.natural)) {
    st.unstable = true;
  }
  memo.natural = content;
  memo.stats = done.now;
  return content;
}

Element Row(Frame& f, const Style& style, Body body) {
  return container(f, style, true, body);
}

Element Column(Frame& f, const Style& style, Body body) {
  return container(f, style, false, body);
}

Element Box(Frame& f, const Style& style) {
  FrameState& st = f.State();
  ElementId id = st.NextId(style.key);
  Vec2 content{st.Px(style.padding.Horizontal()), st.Px(style.padding.Vertical())};
  Rect rect = PlaceLeaf(st, style, content);
  return BeginElement(f, style, id, rect).element;
}

// Its natural size is zero, yet it counts as a child, so the container's gap applies on both sides
// of it.
void Spacer(Frame& f, float grow) {
  Style style;
  style.grow = grow;
  PlaceLeaf(f.State(), style, {});
}

Element ScrollArea(Frame& f, const Style& style, Body body) {
  FrameState& st = f.State();
  ElementId id = st.NextId(style.key);
  ElementMemo& memo = st.Memo(id);
  // The area takes the space it is given; only its width follows the content.
  Vec2 natural = NaturalSize(st, style, {memo.natural.x, 0});
  Rect rect = Place(st, style, natural);
  Begun begun = BeginElement(f, style, id, rect);
  rect = begun.rect;

  ImGui::SetCursorScreenPos(ToIm(rect.min));
  ImGui::BeginChild(id, ToIm(rect.Size()), false, ImGuiWindowFlags_NoSavedSettings);
  // The child window's cursor already carries the scroll: scrolled down by 120 pixels, the origin
  // lies 120 pixels higher and the children with it.
  ImVec2 origin = ImGui::GetCursorScreenPos();
  float width = ImGui::GetContentRegionAvail().x;
  Container c =
      MakeContainer(st, style, id, Rect::FromSize(FromIm(origin), {width, 0}), false, memo);
  c.inner.max.y = c.inner.min.y;
  c.unbounded = true;
  c.align = style.align;
  ImGui::PushOverrideID(id);
  st.stack.push_back(c);
  body(begun.element);
  Container done = st.stack.back();
  st.stack.pop_back();
  ImGui::PopID();
  Vec2 content = FinishContainer(st, style, done, memo);
  ImGui::SetCursorScreenPos(origin);
  // The toolkit places the children itself, so this item is what tells Dear ImGui the content's
  // height and thereby the scroll range.
  ImGui::Dummy({std::max(width, 1.0f), std::max(content.y, 1.0f)});
  ImGui::EndChild();
  NoteChild(st, style, NaturalSize(st, style, {content.x, 0}));
  return begun.element;
}

// Content narrower than the view makes the upper limit 0, which brings the offset back to 0.
// Calling it with 0 just applies the limits again after content or view changed.
void SideScroll::ScrollBy(float by) {
  offset = std::round(std::clamp(offset + by, 0.0f, std::max(content - view, 0.0f)));
}

// Adding the offset turns window positions into content positions, so the bounds must come from a
// layout at the present offset. With viewLeft 20, view 200 and offset 50, a child from 210 to 260
// spans 240 to 290; that passes 250, so the offset becomes 90.
bool SideScroll::Reveal(Rect child) {
  const float left = child.min.x - viewLeft + offset;
  const float right = child.max.x - viewLeft + offset;
  float to = offset;
  if (left < offset || right - left > view) {
    to = left;
  } else if (right > offset + view) {
    to = right - view;
  }
  // A pixel either way is rounding, not a child out of view.
  if (std::abs(to - offset) < 1) {
    return false;
  }
  offset = std::round(to);
  return true;
}

Element ScrollRow(Frame& f, const Style& style, SideScroll& scroll, Body body) {
  FrameState& st = f.State();
  ElementId id = st.NextId(style.key);
  ElementMemo& memo = st.Memo(id);
  Rect rect = Place(st, style, NaturalSize(st, style, memo.natural));
  Begun begun = BeginElement(f, style, id, rect);
  rect = begun.rect;
  Container c = MakeContainer(st, style, id, rect, true, memo);
  scroll.viewLeft = c.inner.min.x / st.scale;
  scroll.view = c.inner.Width() / st.scale;
  const ImGuiIO& io = ImGui::GetIO();
  const float notches = io.MouseWheel != 0 ? io.MouseWheel : io.MouseWheelH;
  // Dear ImGui counts a turn down as negative, hence the flipped sign. Without hover the call
  // still fits the offset to the view.
  scroll.ScrollBy(begun.element.Hovered ? -notches * kSideWheelStep : 0);
  const float laidOffset = scroll.offset;
  const float start = c.cursor - st.Px(laidOffset);
  c.cursor = start;

  ImGui::PushClipRect(ToIm(rect.min), ToIm(rect.max), true);
  ImGui::PushOverrideID(id);
  st.stack.push_back(c);
  body(begun.element);
  Container done = st.stack.back();
  st.stack.pop_back();
  ImGui::PopID();
  ImGui::PopClipRect();

  // The cursor ends one gap past the last child: children of 100 and 80 with gap 6 move it by 192,
  // of which 186 is content.
  const float lastGap = done.now.count > 0 ? done.gap : 0;
  scroll.content = (done.cursor - lastGap - start) / st.scale;
  scroll.ScrollBy(0);
  if (std::abs(scroll.offset - laidOffset) >= 0.5f) {
    st.unstable = true;  // moved while its children were built: show them where they now are
  }
  const Vec2 measuredBefore = memo.natural;
  const bool sameChildren = done.now.SameAs(memo.stats);
  Vec2 content = FinishContainer(st, style, done, memo);
  scroll.settled = sameChildren && nearlyEqual(content, measuredBefore);
  NoteChild(st, style, NaturalSize(st, style, content));
  return begun.element;
}

// Two blank boxes stand in for the rows left out, so the column measures as if all were built.
// `row` must add one child of rowHeight per call, and rowHeight plus gap must be above 0, as
// positions are divided by it.
Element VirtualColumn(Frame& f, const Style& style, int count, float rowHeight,
                      FunctionRef<void(int index)> row) {
  return Column(f, style, [&](const Element&) {
    FrameState& st = f.State();
    const float stride = rowHeight + style.gap;
    const float top = st.stack.back().inner.min.y;
    const ImDrawList* dl = ImGui::GetWindowDrawList();
    auto rowAt = [&](float y) { return static_cast<int>(std::floor((y - top) / st.Px(stride))); };
    // At scale 1 and a stride of 28, a clip from 300 to 500 below the top meets rows 10 to 17, so
    // rows 9 to 18 are built; `last` is exclusive.
    const int first = std::clamp(rowAt(dl->GetClipRectMin().y) - 1, 0, count);
    const int last = std::clamp(rowAt(dl->GetClipRectMax().y) + 2, first, count);
    auto blank = [&](int rows) {
      if (rows > 0) {
        Style gapStyle;
        // The column adds one gap beside the blank itself: 10 rows of 24 with gap 4 give 276, and
        // the next row starts at 280.
        gapStyle.height = static_cast<float>(rows) * stride - style.gap;
        Box(f, gapStyle);
      }
    };
    blank(first);
    for (int i = first; i < last; ++i) {
      row(i);
    }
    blank(count - last);
  });
}

// Skips Place and NoteChild, so the container's cursor and sums stay as they are, and Id stays 0.
Element Region(Frame& f, Rect bounds, std::string_view key) {
  FrameState& st = f.State();
  const Rect px{bounds.min * st.scale, bounds.max * st.scale};
  if (!key.empty()) {
    st.Record(st.keyed, key, px);
  }
  Element el;
  el.Bounds = bounds;
  el.Hovered = pointerOver(px);
  return el;
}

}  // namespace corvane::toolkit
