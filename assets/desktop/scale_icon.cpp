// Scales the drawn logo down to the sizes of the desktop's icon theme. The scaling works in
// linear light with premultiplied alpha, so the small sizes keep the logo's colours and edges.
// Usage: scale_icon <logo.png> <output folder> <size>... (writes <size>.png for each size)
#include <stb_image.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kChannels = 4;
constexpr int kAlphaChannel = 3;

bool writeSize(const unsigned char* logo, int width, int height, int size,
               const std::string& path) {
  std::vector<unsigned char> scaled(static_cast<size_t>(size) * size * kChannels);
  if (!stbir_resize_uint8_srgb(logo, width, height, 0, scaled.data(), size, size, 0, kChannels,
                               kAlphaChannel, 0)) {
    std::fprintf(stderr, "scale_icon: cannot scale to %d\n", size);
    return false;
  }
  if (!stbi_write_png(path.c_str(), size, size, kChannels, scaled.data(), size * kChannels)) {
    std::fprintf(stderr, "scale_icon: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <logo.png> <output folder> <size>...\n", argv[0]);
    return 2;
  }
  int width = 0;
  int height = 0;
  unsigned char* logo = stbi_load(argv[1], &width, &height, nullptr, kChannels);
  if (logo == nullptr) {
    std::fprintf(stderr, "scale_icon: cannot read %s: %s\n", argv[1], stbi_failure_reason());
    return 1;
  }
  int status = 0;
  for (int i = 3; i < argc && status == 0; ++i) {
    const int size = std::atoi(argv[i]);
    const std::string path = std::string(argv[2]) + "/" + argv[i] + ".png";
    if (size <= 0 || !writeSize(logo, width, height, size, path)) {
      status = 1;
    }
  }
  stbi_image_free(logo);
  return status;
}
