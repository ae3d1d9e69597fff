#pragma once

#include "toolkit/color.h"
#include "toolkit/frame.h"
#include "toolkit/function_ref.h"
#include "toolkit/geometry.h"
#include "toolkit/layout.h"

namespace corvane::toolkit {

// Custom drawing in the current frame, on top of what was built so far: over an element, use
// its Bounds. Coordinates and sizes are toolkit units.
class Painter {
 public:
  explicit Painter(Frame& f);

  void FillRect(Rect r, Color c, float radius = 0);
  void StrokeRect(Rect r, Color c, float radius, float width);
  void Line(Vec2 a, Vec2 b, Color c, float width);
  void FillCircle(Vec2 center, float radius, Color c);
  void DropShadow(Rect r, float radius, const Shadow& shadow);
  // Drawing after this is cut at the rectangle until PopClip.
  void PushClip(Rect r);
  void PopClip();

 private:
  Frame& f;
};

// Builds `content`, then runs `under`, whose drawing lands beneath the content: a highlight
// that follows where the content was placed in this very frame.
void PaintUnder(Frame& f, FunctionRef<void()> content, FunctionRef<void()> under);

}  // namespace corvane::toolkit
