/*
 * Draws single characters with FreeType into images of an exact box size and caches the outcome,
 * failures included. Glyph answers from the cache or asks faceFor for an installed face, which
 * load opens and keeps by path and index. The render step then turns the glyph into RGBA and
 * either scales a fixed-size bitmap into the box or sets an outline glyph on a baseline. Returned
 * glyphs point into the cache, so they must not be used after the BoxGlyphs object is gone.
 */
#include "toolkit/box_glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/font_lookup.h"

namespace corvane::toolkit {

// A failed start leaves the handle null, which load checks before it opens a face.
struct BoxGlyphs::Library {
  FT_Library ft = nullptr;
  Library() { FT_Init_FreeType(&ft); }
  ~Library() {
    if (ft != nullptr) {
      FT_Done_FreeType(ft);
    }
  }
};

// Closing a FreeType library also frees its open faces, so a Face must be destroyed before the
// Library or it would be freed twice.
struct BoxGlyphs::Face {
  FT_Face face = nullptr;
  ~Face() {
    if (face != nullptr) {
      FT_Done_Face(face);
    }
  }
};

namespace {

struct Rgba {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

// The glyph slot's bitmap as straight (not premultiplied) RGBA; grey and one-bit bitmaps become
// white ink.
Rgba toRgba(const FT_Bitmap& bm) {
  Rgba out{static_cast<int>(bm.width), static_cast<int>(bm.rows), {}};
  out.pixels.resize(static_cast<size_t>(out.width) * out.height * 4);
  for (int y = 0; y < out.height; ++y) {
    // Rows are pitch bytes apart, which can be more than the pixels take because of padding.
    const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
    for (int x = 0; x < out.width; ++x) {
      std::uint8_t* p = &out.pixels[(static_cast<size_t>(y) * out.width + x) * 4];
      if (bm.pixel_mode == FT_PIXEL_MODE_BGRA) {
        const unsigned char* s = row + x * 4;
        const int a = s[3];
        // FreeType's colour bitmaps are premultiplied, so the alpha is divided out: a stored 64 at
        // alpha 128 becomes 127. Fully transparent pixels become 0 instead of dividing by zero.
        auto straight = [a](int v) { return a == 0 ? 0 : std::min(255, v * 255 / a); };
        p[0] = static_cast<std::uint8_t>(straight(s[2]));
        p[1] = static_cast<std::uint8_t>(straight(s[1]));
        p[2] = static_cast<std::uint8_t>(straight(s[0]));
        p[3] = static_cast<std::uint8_t>(a);
        continue;
      }
      const bool mono = bm.pixel_mode == FT_PIXEL_MODE_MONO;
      // One-bit rows keep the leftmost pixel in the highest bit: x = 10 is in byte 1, shifted down
      // by 5.
      const int coverage = mono ? ((row[x / 8] >> (7 - x % 8)) & 1) * 255 : row[x];
      p[0] = p[1] = p[2] = 255;
      p[3] = static_cast<std::uint8_t>(coverage);
    }
  }
  return out;
}

// Copies `glyph` into the box with its top left corner at (left, top), clipped to the box.
void blit(const Rgba& glyph, int left, int top, Rgba& box) {
  for (int y = 0; y < glyph.height; ++y) {
    const int by = top + y;
    if (by < 0 || by >= box.height) {
      continue;
    }
    for (int x = 0; x < glyph.width; ++x) {
      const int bx = left + x;
      if (bx < 0 || bx >= box.width) {
        continue;
      }
      const auto from = (static_cast<size_t>(y) * glyph.width + x) * 4;
      const auto to = (static_cast<size_t>(by) * box.width + bx) * 4;
      // Pixels are replaced, not blended, which is enough because a box receives a single glyph.
      std::copy_n(&glyph.pixels[from], 4, &box.pixels[to]);
    }
  }
}

// The fixed size nearest the box's height, larger ones preferred: scaled down they stay sharp.
int bestStrike(FT_Face face, int height) {
  // For a height of 20 and sizes 16, 32 and 64 this picks 32: it beats the nearer 16 by being
  // large enough, and 64 by being closer. On a tie the earlier size stays.
  int best = 0;
  for (int i = 1; i < face->num_fixed_sizes; ++i) {
    const int have = face->available_sizes[best].height;
    const int now = face->available_sizes[i].height;
    const bool haveBig = have >= height;
    const bool nowBig = now >= height;
    if ((nowBig && !haveBig) ||
        (nowBig == haveBig && std::abs(now - height) < std::abs(have - height))) {
      best = i;
    }
  }
  return best;
}

// A bitmap of a fixed size, scaled to fit the box and centred in it.
void placeScaled(const Rgba& glyph, Rgba& box) {
  // A glyph without pixels, such as a space, leaves the box transparent and must not reach the
  // divisions below.
  if (glyph.width == 0 || glyph.height == 0) {
    return;
  }
  // The smaller ratio makes both sides fit: 136 by 128 in a box of 20 by 20 becomes 20 by 19. The
  // minimum of 1 below keeps a very thin glyph from vanishing.
  const float scale = std::min(static_cast<float>(box.width) / glyph.width,
                               static_cast<float>(box.height) / glyph.height);
  Rgba fitted;
  fitted.width = std::max(1, static_cast<int>(std::lround(glyph.width * scale)));
  fitted.height = std::max(1, static_cast<int>(std::lround(glyph.height * scale)));
  fitted.pixels =
      Image::FromRgba(glyph.width, glyph.height, glyph.pixels).Resized(fitted.width, fitted.height);
  blit(fitted, (box.width - fitted.width) / 2, (box.height - fitted.height) / 2, box);
}

// An outline glyph at the em size, on a baseline that centres the face's line in the box and
// centred across it.
void placeOnBaseline(FT_GlyphSlot slot, const Rgba& glyph, Rgba& box) {
  // FreeType gives these metrics in 64ths of a pixel, with the descender negative below the
  // baseline. With a box height of 20, ascent 12 and descent 4, the baseline is at 14.
  const FT_Size_Metrics& m = slot->face->size->metrics;
  const int ascent = static_cast<int>(m.ascender / 64);
  const int descent = static_cast<int>(-m.descender / 64);
  const int baseline = (box.height - ascent - descent) / 2 + ascent;
  const int advance = static_cast<int>(slot->advance.x / 64);
  // Centring goes by the advance, not the bitmap's width, so the glyph keeps its own side spacing.
  // The bitmap's top is measured upwards from the baseline, hence the subtraction.
  blit(glyph, (box.width - advance) / 2 + slot->bitmap_left, baseline - slot->bitmap_top, box);
}

std::optional<BoxGlyph> render(FT_Face face, char32_t c, int width, int height, float emPixels) {
  // Index 0 means the face lacks the character; drawing it would show the face's placeholder
  // glyph.
  const FT_UInt index = FT_Get_Char_Index(face, c);
  if (index == 0) {
    return std::nullopt;
  }
  // A face with only fixed sizes cannot be set to a free pixel size, so one of its own is selected
  // and scaled afterwards.
  const bool fixed = !FT_IS_SCALABLE(face) && FT_HAS_FIXED_SIZES(face);
  const FT_Error sized =
      fixed ? FT_Select_Size(face, bestStrike(face, height))
            : FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::max(1.0f, emPixels)));
  const FT_Int32 flags = FT_LOAD_RENDER | (FT_HAS_COLOR(face) ? FT_LOAD_COLOR : 0);
  if (sized != 0 || FT_Load_Glyph(face, index, flags) != 0) {
    return std::nullopt;
  }
  // Embedded bitmaps may come two or four bits a pixel, which would be read as bytes.
  const unsigned char mode = face->glyph->bitmap.pixel_mode;
  if (mode != FT_PIXEL_MODE_GRAY && mode != FT_PIXEL_MODE_MONO && mode != FT_PIXEL_MODE_BGRA) {
    return std::nullopt;
  }
  const Rgba glyph = toRgba(face->glyph->bitmap);
  Rgba box{width, height, std::vector<std::uint8_t>(static_cast<size_t>(width) * height * 4)};
  if (fixed) {
    placeScaled(glyph, box);
  } else {
    placeOnBaseline(face->glyph, glyph, box);
  }
  // Taken from the bitmap actually loaded, since a colour face can also yield a grey glyph.
  const bool color = face->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_BGRA;
  return BoxGlyph{Image::FromRgba(width, height, std::move(box.pixels)), color};
}

}  // namespace

BoxGlyphs::BoxGlyphs() : library(std::make_unique<Library>()) {}

BoxGlyphs::~BoxGlyphs() = default;

const BoxGlyph* BoxGlyphs::Glyph(char32_t c, bool color, int width, int height, float emPixels) {
  if (width <= 0 || height <= 0) {
    return nullptr;
  }
  // The em size is keyed in quarter pixels: 13.1 and 13.2 both give 52 and share the image drawn
  // first, while 13.25 gives 53.
  const auto key = std::make_tuple(c, color, width, height, static_cast<int>(emPixels * 4));
  auto it = glyphs.find(key);
  if (it == glyphs.end()) {
    Face* face = faceFor(c, color);
    std::optional<BoxGlyph> drawn;
    if (face != nullptr) {
      drawn = render(face->face, c, width, height, emPixels);
    }
    // A failure is stored as an empty entry, so a character that cannot be drawn is not looked up
    // again on later calls.
    it = glyphs.emplace(key, std::move(drawn)).first;
  }
  return it->second ? &*it->second : nullptr;
}

int BoxGlyphs::LoadedFaces() const {
  return static_cast<int>(faces.size());
}

// Remembers the choice per character and colour wish, including a null when nothing was found. The
// pointers do not own their faces; the faces map does.
BoxGlyphs::Face* BoxGlyphs::faceFor(char32_t c, bool color) {
  const auto key = std::make_pair(c, color);
  if (auto it = faceOf.find(key); it != faceOf.end()) {
    return it->second;
  }
  Face* face = nullptr;
  if (auto installed = platform::FaceForCharacter(c, color)) {
    face = load(installed->path, installed->index);
  }
  faceOf.emplace(key, face);
  return face;
}

BoxGlyphs::Face* BoxGlyphs::load(const std::string& path, int index) {
  const auto key = std::make_pair(path, index);
  if (auto it = faces.find(key); it != faces.end()) {
    return it->second.get();
  }
  // FreeType reads the file as it needs it: a colour emoji font is megabytes, and a glyph
  // takes only its own bitmap from it.
  auto face = std::make_unique<Face>();
  if (library->ft == nullptr || FT_New_Face(library->ft, path.c_str(), index, &face->face) != 0) {
    face->face = nullptr;
  }
  Face* loaded = face->face != nullptr ? face.get() : nullptr;
  faces.emplace(key, std::move(face));
  return loaded;
}

// U+1F600 is in the range and prefers colour by itself, while U+2764 does so only with the
// selector.
bool PrefersColor(char32_t base, bool emojiSelector) {
  constexpr char32_t kFirstPictograph = 0x1F000;
  constexpr char32_t kLastPictograph = 0x1FAFF;
  return emojiSelector || (base >= kFirstPictograph && base <= kLastPictograph);
}

}  // namespace corvane::toolkit
