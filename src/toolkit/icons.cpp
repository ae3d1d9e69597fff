/*
 * Parses SVG path data into polylines and draws them as stroked icons with round caps and joins.
 * ParseIcon runs a fresh IconBuilder, which takes commands and numbers from a PathReader and
 * flattens curves and arcs into points, so drawing needs only straight segments. The builder
 * carries the pen, the subpath's start and the last curve control from one command to the next,
 * and finish moves the points gathered so far into the icon. IconView then scales the stored
 * points to the placed rectangle and draws them through Dear ImGui's draw list.
 */
#include "toolkit/icons.h"

#include <imgui.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

#include "toolkit/imgui_convert.h"
#include "toolkit/layout_px.h"

namespace corvane::toolkit {
namespace {

// Icon coordinates run from 0 to 24 both ways, and the stroke width is in the same units, so lines
// thicken as the icon grows.
constexpr float kGrid = 24;
constexpr float kStrokeWidth = 2;
constexpr int kCurveSegments = 12;

// Walks SVG path data: commands, then numbers separated by spaces or commas.
class PathReader {
 public:
  explicit PathReader(std::string_view text) : text(text) {}

  bool AtEnd() {
    skipSeparators();
    return pos >= text.size();
  }
  bool NextIsCommand() {
    skipSeparators();
    return pos < text.size() && std::isalpha(static_cast<unsigned char>(text[pos]));
  }
  // Call only after NextIsCommand returned true: that call skipped the separators and checked the
  // bounds, and this one does neither.
  char Command() { return text[pos++]; }
  std::expected<float, std::string> Number() {
    skipSeparators();
    float value = 0;
    // Stops at the first character that cannot continue the number, so "10-5" reads as 10 and then
    // -5 without a separator. On failure the position stays at the bad character, which the error
    // reports.
    auto [end, ec] = std::from_chars(text.data() + pos, text.data() + text.size(), value);
    if (ec != std::errc()) {
      return std::unexpected("expected a number at offset " + std::to_string(pos));
    }
    pos = static_cast<size_t>(end - text.data());
    return value;
  }

 private:
  void skipSeparators() {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == ',')) {
      ++pos;
    }
  }

  std::string_view text;
  size_t pos = 0;
};

// Weighs the four points by the Bernstein polynomials: at t = 0.5 they count 1/8, 3/8, 3/8 and
// 1/8. At t = 1 the result is exactly p3, so a flattened curve ends on its end point.
Vec2 cubicAt(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, float t) {
  float u = 1 - t;
  return p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t);
}

// Appends an SVG elliptical arc from `from` to `to` (endpoint form, converted to centre form).
void appendArc(std::vector<Vec2>& out, Vec2 from, float rx, float ry, float rotationDeg, bool large,
               bool sweep, Vec2 to) {
  // A zero radius makes the arc a straight line. Leaving early also keeps the divisions below from
  // dividing by zero, since equal end points would make den zero.
  if (rx == 0 || ry == 0 || from == to) {
    out.push_back(to);
    return;
  }
  const float phi = rotationDeg * std::numbers::pi_v<float> / 180;
  const float c = std::cos(phi);
  const float s = std::sin(phi);
  const float dx = (from.x - to.x) / 2;
  const float dy = (from.y - to.y) / 2;
  const float x1 = c * dx + s * dy;
  const float y1 = -s * dx + c * dy;
  rx = std::abs(rx);
  ry = std::abs(ry);
  // Above 1 the radii are too small to reach both ends, and both grow by the same factor until
  // they just do. For ends 20 apart and radii of 5, lambda is 4 and the radii become 10.
  const float lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  float num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  float den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  // Two ellipses fit the ends, and the flags choose the centre by the sign of k. Rounding can push
  // num slightly below zero when the ends lie a full diameter apart, hence the clamp before the
  // root.
  float k = std::sqrt(std::max(num / den, 0.0f)) * (large == sweep ? -1.0f : 1.0f);
  const float cx1 = k * rx * y1 / ry;
  const float cy1 = -k * ry * x1 / rx;
  const Vec2 centre{c * cx1 - s * cy1 + (from.x + to.x) / 2,
                    s * cx1 + c * cy1 + (from.y + to.y) / 2};
  auto angle = [](float ux, float uy) { return std::atan2(uy, ux); };
  const float start = angle((x1 - cx1) / rx, (y1 - cy1) / ry);
  float delta = angle((-x1 - cx1) / rx, (-y1 - cy1) / ry) - start;
  const float tau = 2 * std::numbers::pi_v<float>;
  // atan2 gives the angles only within one turn, so a whole turn is added or taken away to make
  // the arc run the way sweep asks.
  if (sweep && delta < 0) {
    delta += tau;
  } else if (!sweep && delta > 0) {
    delta -= tau;
  }
  // A step covers at most 1/32 of a turn. From (12, 2) to (12, 22) with radius 10 the arc is half
  // a turn and gets 16 segments.
  int segments = std::max(2, static_cast<int>(std::ceil(std::abs(delta) / (tau / 32))));
  for (int i = 1; i <= segments; ++i) {
    float a = start + delta * static_cast<float>(i) / static_cast<float>(segments);
    float ex = rx * std::cos(a);
    float ey = ry * std::sin(a);
    out.push_back({centre.x + c * ex - s * ey, centre.y + s * ex + c * ey});
  }
  // Replaces the computed last point, so rounding leaves no gap before the next segment, which
  // starts from the pen.
  out.back() = to;
}

// Serves one Parse call: the pen and the gathered strokes are not reset between calls.
class IconBuilder {
 public:
  std::expected<Icon, std::string> Parse(std::string_view data) {
    PathReader r(data);
    char command = 0;
    while (!r.AtEnd()) {
      if (r.NextIsCommand()) {
        command = r.Command();
      } else if (command == 0) {
        return std::unexpected("path data must start with a command");
      }
      if (auto ok = step(r, command); !ok) {
        return std::unexpected(ok.error());
      }
      // Extra coordinates after a move are line segments, as SVG says.
      if (command == 'M') {
        command = 'L';
      } else if (command == 'm') {
        command = 'l';
      }
    }
    finish(false);
    if (icon.strokes.empty()) {
      return std::unexpected("path data draws nothing");
    }
    return icon;
  }

 private:
  std::expected<void, std::string> step(PathReader& r, char command) {
    const bool relative = std::islower(static_cast<unsigned char>(command));
    // Taken once before the command moves the pen, so all points of a relative curve count from
    // where the curve began.
    const Vec2 base = relative ? pen : Vec2{};
    auto point = [&]() -> std::expected<Vec2, std::string> {
      auto x = r.Number();
      auto y = x ? r.Number() : x;
      if (!y) {
        return std::unexpected(y.error());
      }
      return Vec2{*x, *y} + base;
    };
    switch (std::toupper(static_cast<unsigned char>(command))) {
      case 'M': {
        auto p = point();
        if (!p) {
          return std::unexpected(p.error());
        }
        // Ends the previous subpath as an open stroke, and only after the new point was read.
        finish(false);
        current.points.push_back(*p);
        pen = start = *p;
        return {};
      }
      case 'L': {
        auto p = point();
        if (!p) {
          return std::unexpected(p.error());
        }
        lineTo(*p);
        return {};
      }
      case 'H':
      case 'V': {
        auto v = r.Number();
        if (!v) {
          return std::unexpected(v.error());
        }
        bool horizontal = std::toupper(static_cast<unsigned char>(command)) == 'H';
        lineTo(horizontal ? Vec2{*v + base.x, pen.y} : Vec2{pen.x, *v + base.y});
        return {};
      }
      case 'C':
      case 'S':
      case 'Q':
        return curve(r, std::toupper(static_cast<unsigned char>(command)), point);
      case 'A':
        return arc(r, base);
      case 'Z':
        finish(true);
        pen = start;
        return {};
      default:
        return std::unexpected(std::string("unknown path command ") + command);
    }
  }

  template <class PointFn>
  std::expected<void, std::string> curve(PathReader&, int kind, PointFn& point) {
    Vec2 c1;
    if (kind == 'S') {
      // Mirrors the previous control through the pen so that the curves join smoothly: pen (10,
      // 10) and control (8, 6) give (12, 14).
      c1 = pen + (pen - lastControl);
    } else {
      auto p = point();
      if (!p) {
        return std::unexpected(p.error());
      }
      c1 = *p;
    }
    Vec2 c2 = c1;
    if (kind != 'Q') {
      auto p = point();
      if (!p) {
        return std::unexpected(p.error());
      }
      c2 = *p;
    }
    auto end = point();
    if (!end) {
      return std::unexpected(end.error());
    }
    // A quadratic curve is the cubic with both controls two thirds of the way to its control.
    Vec2 a = kind == 'Q' ? pen + (c1 - pen) * (2.0f / 3) : c1;
    Vec2 b = kind == 'Q' ? *end + (c1 - *end) * (2.0f / 3) : c2;
    ensureStarted();
    // Starts at 1 because the pen's own position is already the last point of the stroke.
    for (int i = 1; i <= kCurveSegments; ++i) {
      current.points.push_back(cubicAt(pen, a, b, *end, static_cast<float>(i) / kCurveSegments));
    }
    lastControl = b;
    pen = *end;
    return {};
  }

  std::expected<void, std::string> arc(PathReader& r, Vec2 base) {
    float values[7];
    for (float& v : values) {
      auto n = r.Number();
      if (!n) {
        return std::unexpected(n.error());
      }
      v = *n;
    }
    // Only the end point is relative; radii, rotation and flags are taken as written.
    Vec2 to = Vec2{values[5], values[6]} + base;
    ensureStarted();
    appendArc(current.points, pen, values[0], values[1], values[2], values[3] != 0, values[4] != 0,
              to);
    pen = lastControl = to;
    return {};
  }

  void lineTo(Vec2 p) {
    ensureStarted();
    current.points.push_back(p);
    // With the control on the pen, an S right after a line has nothing to mirror and starts from
    // the pen itself.
    pen = lastControl = p;
  }

  // Needed after Z, which empties the current stroke: drawing on without a new move starts from
  // the closed subpath's first point.
  void ensureStarted() {
    if (current.points.empty()) {
      current.points.push_back(pen);
    }
  }

  void finish(bool closed) {
    if (current.points.size() >= 2 || (closed && !current.points.empty())) {
      current.closed = closed;
      icon.strokes.push_back(std::move(current));
    } else if (current.points.size() == 1) {
      // A lone point is a dot: a zero-length stroke that the round caps make visible.
      current.points.push_back(current.points.front());
      icon.strokes.push_back(std::move(current));
    }
    current = {};
  }

  Icon icon;
  Icon::Stroke current;
  Vec2 pen;
  Vec2 start;
  Vec2 lastControl;
};

// Round caps and joins: a disc on each open end and wherever the stroke turns sharply.
void roundEnds(ImDrawList* dl, const std::vector<ImVec2>& pts, bool closed, float width,
               ImU32 colour) {
  const float r = width / 2;
  const size_t n = pts.size();
  for (size_t i = 0; i < n; ++i) {
    bool end = !closed && (i == 0 || i + 1 == n);
    bool corner = false;
    if (!end && n >= 3) {
      // The indices wrap around for closed strokes, where the first and last points are
      // neighbours. Open ends were dealt with above and never get here.
      ImVec2 a = pts[(i + n - 1) % n];
      ImVec2 b = pts[i];
      ImVec2 c = pts[(i + 1) % n];
      float ux = b.x - a.x, uy = b.y - a.y, vx = c.x - b.x, vy = c.y - b.y;
      float lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
      // A cosine below 0.9 is a turn of more than about 26 degrees. A circular arc turns at most
      // 11.25 degrees per step and gets no discs, while a right angle does. Repeated points have
      // no direction and are passed over before the division.
      corner = lu > 0 && lv > 0 && (ux * vx + uy * vy) / (lu * lv) < 0.9f;
    }
    if (end || corner) {
      dl->AddCircleFilled(pts[i], r, colour, 12);
    }
  }
}

}  // namespace

std::expected<Icon, std::string> ParseIcon(std::string_view pathData) {
  return IconBuilder().Parse(pathData);
}

Element IconView(Frame& f, const Icon& icon, Vec2 size, Color color) {
  FrameState& st = f.State();
  Style style;
  style.width = size.x;
  style.height = size.y;
  Rect rect = PlaceLeaf(st, style, {});
  const float scale = std::min(rect.Width(), rect.Height()) / kGrid;
  const Vec2 origin{rect.Center().x - kGrid * scale / 2, rect.Center().y - kGrid * scale / 2};
  const float width = kStrokeWidth * scale;
  const ImU32 colour = ToU32(color);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  std::vector<ImVec2> pts;
  for (const auto& stroke : icon.strokes) {
    pts.clear();
    for (Vec2 p : stroke.points) {
      pts.push_back(ToIm(origin + p * scale));
    }
    dl->AddPolyline(pts.data(), static_cast<int>(pts.size()), colour,
                    stroke.closed ? ImDrawFlags_Closed : ImDrawFlags_None, width);
    roundEnds(dl, pts, stroke.closed, width, colour);
  }
  Element el;
  el.Bounds = st.ToUnits(rect);
  return el;
}

}  // namespace corvane::toolkit
