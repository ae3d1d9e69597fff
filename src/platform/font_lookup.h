#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::platform {

// A face of an installed font file, as the desktop's font configuration names it.
struct InstalledFace {
  std::string path;
  int index = 0;  // within a collection
  std::string family;
  bool color = false;  // colour glyphs (emoji)
};

// The installed face the desktop would draw the character with, preferring colour faces when
// `color` is asked for; nothing when no installed font has the character. Blocks on the disk
// the first time fontconfig reads its cache; safe from any thread.
std::optional<InstalledFace> FaceForCharacter(char32_t c, bool color = false);

// The installed face of a family in a style; nothing when the family is not installed (the
// desktop's substitute for an unknown name does not count).
std::optional<InstalledFace> FaceOfFamily(std::string_view family, bool bold, bool italic);

// The families of the installed monospace text fonts (not the colour emoji ones): sorted, each
// once. Reads the font cache, so it may take a while on a cold start.
std::vector<std::string> MonospaceFamilyNames();

}  // namespace corvane::platform
