#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::toolkit {

// One face of a registered font file (a collection holds several).
struct FontFace {
  int Id = 0;  // registration order
  std::string Family;
  bool Bold = false;
  bool Italic = false;
  bool FixedWidth = false;
  // FreeType sizes a face by ascender minus descender; this times an em size gives that.
  float RealDimPerEm = 1;
  std::shared_ptr<const std::string> Bytes;
  int IndexInFile = 0;
};

// Registers a font file's bytes (TrueType, OpenType or a collection, whose faces all register)
// for every window of the process. Returns the family name of each face, taken from the file.
// Safe from any thread.
std::expected<std::vector<std::string>, std::string> RegisterFont(std::string bytes);

// The registered faces in registration order.
std::vector<FontFace> RegisteredFaces();

// The face a family list picks for a style: the first family in the comma-separated list that has
// a face, exact style preferred, else that family's regular face. "sans-serif" and "monospace"
// name the first proportional or fixed-width family; an empty list means "sans-serif".
// Nothing when no face is registered.
std::shared_ptr<const FontFace> MatchFace(std::string_view families, bool bold, bool italic);

// The first registered face that has a glyph for the code point, preferring `preferred`.
std::shared_ptr<const FontFace> FaceWithGlyph(const FontFace& preferred, char32_t codepoint);

}  // namespace corvane::toolkit
