#pragma once

#include <imgui.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "toolkit/fonts.h"
#include "toolkit/utf8.h"

namespace corvane::toolkit {

// What a text asks of the fonts. Size is the em size in toolkit units.
struct FontRequest {
  std::string_view family;
  float size = 13;
  bool bold = false;
  bool italic = false;
};

// Bakes exactly the fonts and glyphs the window shows, into Dear ImGui's atlas: each text notes
// the sizes and characters it needs, and whatever is missing is baked before the next pass. A
// Chinese interface thus gets crisp glyphs at every size it uses without baking thousands of
// characters at every size.
class GlyphAtlas {
 public:
  explicit GlyphAtlas(ImFontAtlas& atlas);
  ~GlyphAtlas();
  GlyphAtlas(const GlyphAtlas&) = delete;
  GlyphAtlas& operator=(const GlyphAtlas&) = delete;

  struct Baked {
    ImFont* font;
    float drawSize;  // the pixel size to pass to Dear ImGui's text functions
  };
  // The font to draw `text` with at the given display scale. Sizes and characters not baked yet
  // (and that some registered face has) are noted for the next rebuild; until then a stand-in
  // draws.
  Baked Font(const FontRequest& request, float scale, std::string_view text);

  bool NeedsRebuild() const { return dirty; }
  // Rebuilds the atlas with everything noted so far; only between frames.
  void Rebuild();

  int Generation() const { return generation; }
  int BakedFontCount() const { return static_cast<int>(entries.size()); }
  // True when the font holds a glyph of its own for every character of the text.
  static bool HasGlyphs(const ImFont* font, std::string_view text);

 private:
  struct FaceGlyphs {
    std::shared_ptr<const FontFace> face;
    std::set<char32_t> codepoints;
    std::vector<ImWchar> ranges;
  };
  struct Entry {
    std::string family;
    float pixelSize = 0;
    bool bold = false;
    bool italic = false;
    std::shared_ptr<const FontFace> primary;
    std::map<int, FaceGlyphs> faces;  // by face id; the primary face first in build order
    ImFont* font = nullptr;
  };

  Entry* find(const FontRequest& request, float pixelSize);
  void cover(Entry& entry, std::string_view text);
  static bool planned(const Entry& entry, char32_t c);
  Entry& add(const FontRequest& request, float pixelSize);
  void addToAtlas(Entry& entry);
  // Keeps Dear ImGui from freeing font bytes that belong to the font registry.
  void disownFontData();
  ImFont* standIn() const;

  ImFontAtlas& atlas;
  std::vector<std::unique_ptr<Entry>> entries;
  std::unordered_set<char32_t> uncoverable;
  std::unordered_set<const void*> borrowed;  // registry bytes lent to the atlas
  bool dirty = false;
  int generation = 0;
};

}  // namespace corvane::toolkit
