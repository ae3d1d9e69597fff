#pragma once

#include <algorithm>

namespace corvane::toolkit {

// Positions and sizes are in toolkit units: logical pixels before the display's scale.
struct Vec2 {
  float x = 0;
  float y = 0;

  friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
  friend bool operator==(Vec2, Vec2) = default;
};

struct Rect {
  Vec2 min;
  Vec2 max;

  float Width() const { return max.x - min.x; }
  float Height() const { return max.y - min.y; }
  Vec2 Size() const { return max - min; }
  Vec2 Center() const { return {(min.x + max.x) / 2, (min.y + max.y) / 2}; }
  bool Contains(Vec2 p) const { return p.x >= min.x && p.y >= min.y && p.x < max.x && p.y < max.y; }
  Rect Translated(Vec2 d) const { return {min + d, max + d}; }
  Rect Expanded(float by) const { return {{min.x - by, min.y - by}, {max.x + by, max.y + by}}; }
  friend bool operator==(const Rect&, const Rect&) = default;

  static Rect FromSize(Vec2 origin, Vec2 size) { return {origin, origin + size}; }
};

// Padding on the four sides of a box.
struct Edges {
  float top = 0;
  float right = 0;
  float bottom = 0;
  float left = 0;

  static Edges All(float v) { return {v, v, v, v}; }
  // Vertical, then horizontal, as CSS writes two values.
  static Edges Symmetric(float vertical, float horizontal) {
    return {vertical, horizontal, vertical, horizontal};
  }
  float Horizontal() const { return left + right; }
  float Vertical() const { return top + bottom; }
};

}  // namespace corvane::toolkit
