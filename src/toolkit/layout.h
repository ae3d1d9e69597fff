#pragma once

#include <string_view>

#include "toolkit/color.h"
#include "toolkit/frame.h"
#include "toolkit/function_ref.h"
#include "toolkit/geometry.h"

namespace corvane::toolkit {

struct Spring;

inline constexpr float kAuto = -1;  // a size taken from the content

// How children sit across a container's axis.
enum class Align { Start, Center, End, Stretch };
// Where children sit along the axis when none of them grows.
enum class Justify { Start, Center, End };

enum class Cursor { Arrow, Hand, Text, ResizeHorizontal, ResizeVertical };

struct Shadow {
  Color color{};  // transparent: no shadow
  Vec2 offset;
  float blur = 0;
  float spread = 0;
};

// The style of one element. Sizes are toolkit units; a container's size along its parent's
// axis is its content's unless fixed, plus a share of the spare space by `grow`, minus a share
// of the missing space when `shrink` allows it.
struct Style {
  float width = kAuto;
  float height = kAuto;
  float minWidth = 0;
  float minHeight = 0;
  float maxWidth = kAuto;  // a content-sized element grows no wider; shrinkable children give way
  float grow = 0;
  bool shrink = false;
  Edges padding{};
  float gap = 0;
  Align align = Align::Start;
  Justify justify = Justify::Start;

  Color background{};
  Color hoverBackground{};    // transparent: background
  Color pressedBackground{};  // transparent: hoverBackground
  Color border{};
  float borderWidth = 0;
  float radius = 0;
  Shadow shadow{};

  std::string_view key{};  // names the element for its state and for tests; else its position
  bool clickable = false;  // reports clicks and keeps them from the elements behind it
  bool clip = false;       // children are cut at the element's edge
  Cursor cursor = Cursor::Arrow;
  const Spring* transition = nullptr;  // moves to a new place with this spring
};

// What building an element reports. Bounds are in toolkit units, window coordinates.
struct Element {
  ElementId Id = 0;
  Rect Bounds{};
  bool Hovered = false;
  bool Pressed = false;  // held down
  bool Clicked = false;  // pressed and released over it
  bool DoubleClicked = false;
  bool RightClicked = false;
};

using Body = FunctionRef<void(const Element& self)>;

// Children left to right.
Element Row(Frame& f, const Style& style, Body body);
// Children top to bottom.
Element Column(Frame& f, const Style& style, Body body);
// A box without children: a rule, a dot, a fixed gap.
Element Box(Frame& f, const Style& style);
// Takes a share of the spare space along the container's axis.
void Spacer(Frame& f, float grow = 1);
// A column whose content scrolls vertically when it is taller than the area.
Element ScrollArea(Frame& f, const Style& style, Body body);

// Where the children of a sideways-scrolling row stand; its owner keeps it between frames.
// Toolkit units.
struct SideScroll {
  float offset = 0;    // how far the children are moved to the left
  float content = 0;   // the children's width, as last laid out
  float view = 0;      // the room they are shown in
  float viewLeft = 0;  // where that room starts in the window
  // The last pass laid the row out by the measure it then found again: what it measured holds.
  bool settled = false;

  // True when the children need more room than the view, and `moreRoom` besides.
  bool Overflows(float moreRoom = 0) const { return content > view + moreRoom + 0.5f; }
  bool AtStart() const { return offset < 0.5f; }
  bool AtEnd() const { return offset > content - view - 0.5f; }
  // Moves the children by `by`, never past either end.
  void ScrollBy(float by);
  // Moves the least that shows a child's bounds (window units), its left edge first when it is
  // wider than the view; false when it was in view already.
  bool Reveal(Rect child);
};

// A row whose children are cut at its edges and moved sideways by `scroll`, as far as they
// reach past its end; the mouse wheel over it moves them.
Element ScrollRow(Frame& f, const Style& style, SideScroll& scroll, Body body);

// A column of `count` rows, each exactly `rowHeight` tall and `style.gap` apart, that builds only
// the rows the window shows (the scroll area's visible part, give or take a row); the others
// keep their room as blank space, so a list of thousands costs what a screenful costs.
Element VirtualColumn(Frame& f, const Style& style, int count, float rowHeight,
                      FunctionRef<void(int index)> row);

// A rectangle laid over what is already built: it takes no room and no input, and reports
// only whether the pointer is over it, as drop zones over a row do. The key names it for tests.
Element Region(Frame& f, Rect bounds, std::string_view key = {});

}  // namespace corvane::toolkit
