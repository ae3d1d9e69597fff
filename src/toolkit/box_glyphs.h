#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>

#include "toolkit/image.h"

namespace corvane::toolkit {

// A glyph drawn into a box of its own: its pixels cover the whole box.
struct BoxGlyph {
  Image image;
  // Colour glyphs are drawn as they are; the others are white ink to be tinted with the text's
  // colour.
  bool color = false;
};

// Glyphs Dear ImGui's atlas cannot hold, drawn by FreeType from installed fonts: characters
// beyond the basic plane and emoji in colour. A colour font's fixed-size bitmaps are scaled to
// the box. Each character's font is looked up once and each font file read once.
class BoxGlyphs {
 public:
  BoxGlyphs();
  ~BoxGlyphs();
  BoxGlyphs(const BoxGlyphs&) = delete;
  BoxGlyphs& operator=(const BoxGlyphs&) = delete;

  // The glyph of `c` centred in a box of width × height pixels, its em `emPixels` high; colour
  // preferred when `color`. Nothing when no installed font has the character.
  const BoxGlyph* Glyph(char32_t c, bool color, int width, int height, float emPixels);

  // Font faces opened so far.
  int LoadedFaces() const;

 private:
  struct Face;
  Face* faceFor(char32_t c, bool color);
  Face* load(const std::string& path, int index);

  struct Library;
  std::unique_ptr<Library> library;
  std::map<std::pair<std::string, int>, std::unique_ptr<Face>> faces;
  std::map<std::pair<char32_t, bool>, Face*> faceOf;  // null: no installed font has it
  std::map<std::tuple<char32_t, bool, int, int, int>, std::optional<BoxGlyph>> glyphs;
};

// Wants colour: emoji presentation asked for with the variation selector, or a character in
// the blocks of pictographs, where fonts without colour rarely have a glyph.
bool PrefersColor(char32_t base, bool emojiSelector);

}  // namespace corvane::toolkit
