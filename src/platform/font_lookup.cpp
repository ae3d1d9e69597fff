/*
 * Answers font questions by building a fontconfig pattern, letting fontconfig match or list
 * against it, and copying the result into plain structs and strings. Matching nearly always yields
 * some font, so both single-face lookups check that the match really has what was asked for before
 * returning it. Work on the shared default configuration happens under one lock, while the
 * patterns belong to the calling function.
 */
#include "platform/font_lookup.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace corvane::platform {
namespace {

// fontconfig's default configuration is not safe to initialise from two threads at once.
std::mutex& configLock() {
  static std::mutex lock;
  return lock;
}

struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

// Reads only the first value of the property. The text belongs to the pattern, so it is copied
// before the pattern can be destroyed.
std::string stringOf(FcPattern* p, const char* object) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(p, object, 0, &value) != FcResultMatch || value == nullptr) {
    return {};
  }
  return reinterpret_cast<const char*>(value);
}

std::optional<InstalledFace> faceOf(FcPattern* p) {
  InstalledFace face;
  face.path = stringOf(p, FC_FILE);
  // A face without a file cannot be loaded, so it counts as no face; a missing index or colour
  // flag just keeps its default.
  if (face.path.empty()) {
    return std::nullopt;
  }
  FcPatternGetInteger(p, FC_INDEX, 0, &face.index);
  face.family = stringOf(p, FC_FAMILY);
  FcBool color = FcFalse;
  FcPatternGetBool(p, FC_COLOR, 0, &color);
  face.color = color == FcTrue;
  return face;
}

// The best installed match for a pattern, after the desktop's own substitutions.
Pattern bestMatch(FcPattern* wanted) {
  // The lock covers the substitutions and the match as well as FcInit, since all of them use the
  // default configuration.
  std::lock_guard hold(configLock());
  if (FcInit() != FcTrue) {
    return nullptr;
  }
  // FcFontMatch expects both substitutions to have been applied to the pattern. They change
  // `wanted` itself, so the caller's pattern is different afterwards.
  FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
  FcDefaultSubstitute(wanted);
  FcResult result = FcResultNoMatch;
  return Pattern(FcFontMatch(nullptr, wanted, &result));
}

bool hasCharacter(FcPattern* p, char32_t c) {
  FcCharSet* charset = nullptr;
  return FcPatternGetCharSet(p, FC_CHARSET, 0, &charset) == FcResultMatch &&
         FcCharSetHasChar(charset, c) == FcTrue;
}

}  // namespace

std::optional<InstalledFace> FaceForCharacter(char32_t c, bool color) {
  Pattern wanted(FcPatternCreate());
  FcCharSet* charset = FcCharSetCreate();
  FcCharSetAddChar(charset, c);
  FcPatternAddCharSet(wanted.get(), FC_CHARSET, charset);
  // The pattern holds its own reference to the set, so only this function's reference is dropped
  // here.
  FcCharSetDestroy(charset);
  if (color) {
    FcPatternAddBool(wanted.get(), FC_COLOR, FcTrue);
  }
  Pattern match = bestMatch(wanted.get());
  // Without a font that has it, fontconfig still answers with its best face for the rest.
  if (match == nullptr || !hasCharacter(match.get(), c)) {
    return std::nullopt;
  }
  return faceOf(match.get());
}

std::optional<InstalledFace> FaceOfFamily(std::string_view family, bool bold, bool italic) {
  if (family.empty()) {
    return std::nullopt;
  }
  Pattern wanted(FcPatternCreate());
  // fontconfig needs a null-terminated string, which a string_view does not promise.
  const std::string name(family);
  FcPatternAddString(wanted.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcPatternAddInteger(wanted.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(wanted.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  Pattern match = bestMatch(wanted.get());
  if (match == nullptr) {
    return std::nullopt;
  }
  // Every family name the face answers to, in every language it gives.
  FcChar8* value = nullptr;
  // A request for a family that is not installed may come back as, say, DejaVu Sans; no name then
  // equals the request and the result is nothing. Case is ignored, so "dejavu sans" finds "DejaVu
  // Sans".
  for (int i = 0; FcPatternGetString(match.get(), FC_FAMILY, i, &value) == FcResultMatch; ++i) {
    if (FcStrCmpIgnoreCase(value, reinterpret_cast<const FcChar8*>(name.c_str())) == 0) {
      return faceOf(match.get());
    }
  }
  return std::nullopt;
}

std::vector<std::string> MonospaceFamilyNames() {
  std::vector<std::string> families;
  std::lock_guard lock(configLock());
  Pattern pattern(FcPatternCreate());
  // The listed patterns carry only the properties named here, so without FC_COLOR the colour test
  // below would have nothing to read.
  FcObjectSet* wanted = FcObjectSetBuild(FC_FAMILY, FC_COLOR, nullptr);
  if (pattern && wanted != nullptr && FcPatternAddInteger(pattern.get(), FC_SPACING, FC_MONO)) {
    if (FcFontSet* fonts = FcFontList(nullptr, pattern.get(), wanted)) {
      for (int i = 0; i < fonts->nfont; ++i) {
        // Emoji fonts call themselves monospace, but no text is set in them.
        std::string family = stringOf(fonts->fonts[i], FC_FAMILY);
        FcBool color = FcFalse;
        FcPatternGetBool(fonts->fonts[i], FC_COLOR, 0, &color);
        if (color != FcTrue && !family.empty()) {
          families.push_back(std::move(family));
        }
      }
      FcFontSetDestroy(fonts);
    }
  }
  if (wanted != nullptr) {
    FcObjectSetDestroy(wanted);
  }
  // std::unique removes only neighbouring duplicates, so the sort has to come first.
  std::ranges::sort(families);
  families.erase(std::unique(families.begin(), families.end()), families.end());
  return families;
}

}  // namespace corvane::platform
