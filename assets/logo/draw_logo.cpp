// Draws the Corvane logo, 1024 by 1024 RGBA: a dark rounded tile holding a shell prompt, a white
// chevron followed by an emerald cursor. Shapes are signed distance fields, so every edge gets
// exact anti-aliasing. Usage: draw_logo <output.png>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Vec {
  double x, y;
};

struct Rgba {
  double r, g, b, a;  // straight alpha, 0..1
};

Rgba hex(std::uint32_t rgb, double alpha = 1.0) {
  return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha};
}

// Distance from p to a rounded box centred at c with half extents h and corner radius r.
double roundedBox(Vec p, Vec c, Vec h, double r) {
  double qx = std::abs(p.x - c.x) - h.x + r;
  double qy = std::abs(p.y - c.y) - h.y + r;
  double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
  return outside + std::min(std::max(qx, qy), 0.0) - r;
}

// Distance from p to a stroke of width w between a and b with round caps.
double capsule(Vec p, Vec a, Vec b, double w) {
  Vec pa{p.x - a.x, p.y - a.y};
  Vec ba{b.x - a.x, b.y - a.y};
  double t = std::clamp((pa.x * ba.x + pa.y * ba.y) / (ba.x * ba.x + ba.y * ba.y), 0.0, 1.0);
  return std::hypot(pa.x - ba.x * t, pa.y - ba.y * t) - w / 2;
}

// Coverage of a pixel by a shape whose edge lies at distance d (in pixels).
double coverage(double d) {
  return std::clamp(0.5 - d, 0.0, 1.0);
}

Rgba over(Rgba top, double cover, Rgba below) {
  double a = top.a * cover;
  double outA = a + below.a * (1 - a);
  if (outA <= 0) {
    return {0, 0, 0, 0};
  }
  auto mix = [&](double t, double b) { return (t * a + b * below.a * (1 - a)) / outA; };
  return {mix(top.r, below.r), mix(top.g, below.g), mix(top.b, below.b), outA};
}

Rgba lerp(Rgba a, Rgba b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

Rgba pixel(Vec p) {
  const Vec centre{512, 512};
  const Vec half{416, 416};
  const double radius = 196;
  double tile = roundedBox(p, centre, half, radius);

  double t = std::clamp((p.y - 96) / 832, 0.0, 1.0);
  Rgba colour = over(lerp(hex(0x232733), hex(0x090A0D), t), coverage(tile), {0, 0, 0, 0});
  double rim = std::abs(tile + 3) - 1.5;
  colour = over(hex(0xFFFFFF, 0.10), coverage(rim) * coverage(tile), colour);

  const double stroke = 92;
  double chevron = std::min(capsule(p, {300, 352}, {478, 512}, stroke),
                            capsule(p, {478, 512}, {300, 672}, stroke));
  colour = over(hex(0xF4F4F5), coverage(chevron), colour);
  double cursor = capsule(p, {560, 672}, {736, 672}, stroke);
  colour = over(hex(0x10B981), coverage(cursor), colour);
  return colour;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output.png>\n", argv[0]);
    return 2;
  }
  const int size = 1024;
  std::vector<std::uint8_t> rgba(static_cast<size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      Rgba c = pixel({x + 0.5, y + 0.5});
      std::uint8_t* out = &rgba[(static_cast<size_t>(y) * size + x) * 4];
      out[0] = static_cast<std::uint8_t>(std::lround(c.r * 255));
      out[1] = static_cast<std::uint8_t>(std::lround(c.g * 255));
      out[2] = static_cast<std::uint8_t>(std::lround(c.b * 255));
      out[3] = static_cast<std::uint8_t>(std::lround(c.a * 255));
    }
  }
  if (!stbi_write_png(argv[1], size, size, 4, rgba.data(), size * 4)) {
    std::fprintf(stderr, "draw_logo: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
