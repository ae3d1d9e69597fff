#include "toolkit/image.h"

#include <stb_image.h>
#include <stb_image_resize.h>

#include <cmath>

#include "toolkit/frame_state.h"
#include "toolkit/imgui_convert.h"
#include "toolkit/layout_px.h"

namespace corvane::toolkit {

std::expected<Image, std::string> Image::DecodePng(std::span<const std::uint8_t> png) {
  int w = 0;
  int h = 0;
  int channels = 0;
  stbi_uc* data = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &channels,
                                        STBI_rgb_alpha);
  if (data == nullptr) {
    const char* reason = stbi_failure_reason();
    return std::unexpected(reason != nullptr ? reason : "cannot decode image");
  }
  // The decoder's own buffer is kept: a copy of a large picture costs a fresh page for every
  // 4 KiB of it at start-up.
  Image image;
  image.width = w;
  image.height = h;
  image.pixels = std::shared_ptr<const std::uint8_t>(data, stbi_image_free);
  return image;
}

Image Image::FromRgba(int width, int height, std::vector<std::uint8_t> rgba) {
  Image image;
  image.width = width;
  image.height = height;
  auto owned = std::make_shared<const std::vector<std::uint8_t>>(std::move(rgba));
  image.pixels = std::shared_ptr<const std::uint8_t>(owned, owned->data());
  return image;
}

std::vector<std::uint8_t> Image::Resized(int w, int h) const {
  std::vector<std::uint8_t> out(static_cast<size_t>(w) * h * 4);
  // Shrinking averages the covered area in linear light: as smooth as a windowed filter for a
  // picture like the logo, at a fraction of the cost.
  stbir_filter filter = w < width && h < height ? STBIR_FILTER_BOX : STBIR_FILTER_DEFAULT;
  stbir_resize_uint8_generic(pixels.get(), width, height, 0, out.data(), w, h, 0, 4, 3, 0,
                             STBIR_EDGE_CLAMP, filter, STBIR_COLORSPACE_SRGB, nullptr);
  return out;
}

Image Image::Resampled(int w, int h) const {
  Image image;
  image.width = w;
  image.height = h;
  auto resized = std::make_shared<const std::vector<std::uint8_t>>(Resized(w, h));
  image.pixels = std::shared_ptr<const std::uint8_t>(resized, resized->data());
  return image;
}

Element ImageView(Frame& f, const Image& image, Vec2 size) {
  FrameState& st = f.State();
  Style style;
  style.width = size.x;
  style.height = size.y;
  Rect rect = PlaceLeaf(st, style, {});
  if (st.textures != nullptr) {
    int w = static_cast<int>(std::lround(rect.Width()));
    int h = static_cast<int>(std::lround(rect.Height()));
    if (ImTextureID texture = st.textures->Texture(image, w, h)) {
      ImGui::GetWindowDrawList()->AddImage(texture, ToIm(rect.min), ToIm(rect.max));
    }
  }
  Element el;
  el.Bounds = st.ToUnits(rect);
  return el;
}

}  // namespace corvane::toolkit
