#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "toolkit/frame.h"
#include "toolkit/layout.h"

namespace corvane::toolkit {

// A decoded RGBA bitmap. Copies share the pixels.
class Image {
 public:
  // Decodes PNG bytes; the error is the decoder's reason.
  static std::expected<Image, std::string> DecodePng(std::span<const std::uint8_t> png);
  // Takes RGBA rows, top first, of width × height pixels.
  static Image FromRgba(int width, int height, std::vector<std::uint8_t> rgba);

  int Width() const { return width; }
  int Height() const { return height; }
  std::span<const std::uint8_t> Pixels() const {
    return {pixels.get(), static_cast<size_t>(width) * height * 4};
  }
  // Identifies the pixels for texture caches: equal for copies, distinct across decodes.
  std::uintptr_t Key() const { return reinterpret_cast<std::uintptr_t>(pixels.get()); }

  // The picture resampled to the given size in linear light, so a large logo stays smooth when
  // drawn small.
  std::vector<std::uint8_t> Resized(int w, int h) const;
  Image Resampled(int w, int h) const;

 private:
  std::shared_ptr<const std::uint8_t> pixels;  // RGBA rows, top first
  int width = 0;
  int height = 0;
};

// The image scaled to the given size.
Element ImageView(Frame& f, const Image& image, Vec2 size);

}  // namespace corvane::toolkit
