#include "toolkit/glyph_atlas.h"

#include <imgui_freetype.h>

#include <algorithm>
#include <cmath>

#include "toolkit/installed_fonts.h"

namespace corvane::toolkit {
namespace {

constexpr char32_t kFirstPrintable = 0x20;
constexpr char32_t kLastAscii = 0x7E;
constexpr char32_t kEllipsis = 0x2026;
constexpr char32_t kReplacement = 0xFFFD;

// Zero-terminated pairs of inclusive ranges, as Dear ImGui wants them.
std::vector<ImWchar> toRanges(const std::set<char32_t>& codepoints) {
  // Relies on the set being sorted: a character one past the last range's end just moves that end.
  // The set 0x20, 0x21, 0x22, 0x41 becomes 0x20, 0x22, 0x41, 0x41, 0.
  std::vector<ImWchar> ranges;
  for (char32_t c : codepoints) {
    if (c > 0xFFFF) {
      continue;
    }
    if (!ranges.empty() && ranges.back() + 1 == static_cast<ImWchar>(c)) {
      ranges.back() = static_cast<ImWchar>(c);
    } else {
      ranges.push_back(static_cast<ImWchar>(c));
      ranges.push_back(static_cast<ImWchar>(c));
    }
  }
  ranges.push_back(0);
  return ranges;
}

}  // namespace

// Builds the default font at once, so standIn has something to return before the first Rebuild.
GlyphAtlas::GlyphAtlas(ImFontAtlas& atlas) : atlas(atlas) {
  atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  atlas.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
  atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
  atlas.TexGlyphPadding = 1;
  atlas.AddFontDefault();
  atlas.Build();
}

GlyphAtlas::Baked GlyphAtlas::Font(const FontRequest& request, float scale, std::string_view text) {
  // Rounds to half pixels so that close sizes share one entry: size 13 at scale 1.25 is 16.25 and
  // becomes 16.5. It also lets find compare sizes exactly.
  float pixelSize = std::round(request.size * scale * 2) / 2;
  Entry* entry = find(request, pixelSize);
  if (entry == nullptr) {
    entry = &add(request, pixelSize);
    // Without a face a rebuild could bake nothing for this entry. The entry stays all the same, so
    // the face is not matched again for each text.
    dirty = dirty || entry->primary != nullptr;
  }
  cover(*entry, text);
  if (entry->font != nullptr) {
    return {entry->font, entry->font->FontSize};
  }
  // Line height of a typical face is about 1.3 em; close enough until the real font is baked.
  return {standIn(), pixelSize * 1.3f};
}

void GlyphAtlas::cover(Entry& entry, std::string_view text) {
  if (entry.primary == nullptr) {
    return;
  }
  ForEachCodepoint(text, [&](char32_t c) {
    // A planned character stays planned after the rebuild, so a face that fails to deliver its
    // glyph cannot ask for rebuilds forever.
    if (c > 0xFFFF || uncoverable.contains(c) || planned(entry, c)) {
      return;
    }
    if (entry.font != nullptr && entry.font->FindGlyphNoFallback(static_cast<ImWchar>(c))) {
      return;
    }
    auto face = FaceWithGlyph(*entry.primary, c);
    if (face == nullptr && RegisterInstalledFontFor(c)) {
      face = FaceWithGlyph(*entry.primary, c);
    }
    if (face == nullptr) {
      // Remembered for all entries, so the search through faces and installed fonts is not
      // repeated each time the text is drawn.
      uncoverable.insert(c);
      return;
    }
    auto& glyphs = entry.faces[face->Id];
    glyphs.face = face;
    glyphs.codepoints.insert(c);
    dirty = true;
  });
}

bool GlyphAtlas::planned(const Entry& entry, char32_t c) {
  return std::ranges::any_of(entry.faces,
                             [c](const auto& face) { return face.second.codepoints.contains(c); });
}

GlyphAtlas::~GlyphAtlas() {
  // The atlas must still exist here, so this object has to go before the Dear ImGui context that
  // owns the atlas.
  disownFontData();
}

void GlyphAtlas::disownFontData() {
  for (ImFontConfig& config : atlas.ConfigData) {
    if (borrowed.contains(config.FontData)) {
      config.FontDataOwnedByAtlas = false;
    }
  }
}

void GlyphAtlas::Rebuild() {
  disownFontData();
  atlas.Clear();
  for (auto& entry : entries) {
    // Clear has destroyed the fonts, so the old pointers must go even for entries that get no new
    // font.
    entry->font = nullptr;
    if (entry->primary != nullptr) {
      addToAtlas(*entry);
    }
  }
  if (atlas.ConfigData.empty()) {
    atlas.AddFontDefault();
  }
  atlas.Build();
  for (auto& entry : entries) {
    if (entry->font != nullptr && !entry->font->IsLoaded()) {
      entry->font = nullptr;
    }
  }
  dirty = false;
  ++generation;
}

bool GlyphAtlas::HasGlyphs(const ImFont* font, std::string_view text) {
  bool all = true;
  ForEachCodepoint(text, [&](char32_t c) {
    if (c == '\n' || c == '\r' || c == '\t') {
      return;
    }
    all = all && c <= 0xFFFF && font->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr;
  });
  return all;
}

GlyphAtlas::Entry* GlyphAtlas::find(const FontRequest& request, float pixelSize) {
  for (auto& e : entries) {
    if (e->pixelSize == pixelSize && e->bold == request.bold && e->italic == request.italic &&
        e->family == request.family) {
      return e.get();
    }
  }
  return nullptr;
}

GlyphAtlas::Entry& GlyphAtlas::add(const FontRequest& request, float pixelSize) {
  auto entry = std::make_unique<Entry>();
  entry->family = std::string(request.family);
  entry->pixelSize = pixelSize;
  entry->bold = request.bold;
  entry->italic = request.italic;
  entry->primary = MatchFace(request.family, request.bold, request.italic);
  if (entry->primary != nullptr) {
    auto& own = entry->faces[entry->primary->Id];
    own.face = entry->primary;
    // Bakes printable ASCII up front, so ordinary Latin text causes one rebuild for a new size
    // rather than one for each new letter.
    for (char32_t c = kFirstPrintable; c <= kLastAscii; ++c) {
      own.codepoints.insert(c);
    }
    own.codepoints.insert(kEllipsis);
    own.codepoints.insert(kReplacement);
  }
  entries.push_back(std::move(entry));
  return *entries.back();
}

void GlyphAtlas::addToAtlas(Entry& entry) {
  // The primary face first: merged faces only fill in what it lacks.
  std::vector<FaceGlyphs*> order{&entry.faces[entry.primary->Id]};
  for (auto& [id, glyphs] : entry.faces) {
    if (id != entry.primary->Id) {
      order.push_back(&glyphs);
    }
  }
  for (size_t i = 0; i < order.size(); ++i) {
    FaceGlyphs& glyphs = *order[i];
    const FontFace& face = *glyphs.face;
    glyphs.ranges = toRanges(glyphs.codepoints);
    ImFontConfig config;
    config.FontData = const_cast<char*>(face.Bytes->data());
    borrowed.insert(config.FontData);
    config.FontDataSize = static_cast<int>(face.Bytes->size());
    // Dear ImGui copies font data it does not own, once per font: megabytes for every size of a
    // CJK face. It is told it owns the registry's bytes, and told otherwise before it frees.
    config.FontDataOwnedByAtlas = true;
    config.FontNo = face.IndexInFile;
    // The FreeType builder takes this as the face's full height, not its em. With RealDimPerEm
    // 1.2, an em of 16 pixels asks for 19.2.
    config.SizePixels = entry.pixelSize * face.RealDimPerEm;
    // Dear ImGui keeps this pointer until Build, which is why the ranges live in the entry and not
    // in a local.
    config.GlyphRanges = glyphs.ranges.data();
    // Merging goes into the font added last, so one entry's faces must be added in a row.
    config.MergeMode = i > 0;
    config.PixelSnapH = true;
    config.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
    // Emboldens or slants artificially only where the matched face lacks the style itself.
    if (entry.bold && !face.Bold) {
      config.FontBuilderFlags |= ImGuiFreeTypeBuilderFlags_Bold;
    }
    if (entry.italic && !face.Italic) {
      config.FontBuilderFlags |= ImGuiFreeTypeBuilderFlags_Oblique;
    }
    ImFont* font = atlas.AddFont(&config);
    if (i == 0) {
      entry.font = font;
    }
  }
}

ImFont* GlyphAtlas::standIn() const {
  for (const auto& e : entries) {
    if (e->font != nullptr) {
      return e->font;
    }
  }
  return atlas.Fonts.empty() ? nullptr : atlas.Fonts[0];
}

}  // namespace corvane::toolkit
