#include "toolkit/font_families.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <utility>

namespace corvane::toolkit {
namespace {

// Emoji fonts call themselves monospace, but no text is set in them.
bool colourGlyphs(FcPattern* font) {
  FcBool colour = FcFalse;
  return FcPatternGetBool(font, FC_COLOR, 0, &colour) == FcResultMatch && colour == FcTrue;
}

}  // namespace

std::vector<std::string> ListMonospaceFamilies() {
  std::vector<std::string> families;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* wanted = FcObjectSetBuild(FC_FAMILY, FC_COLOR, nullptr);
  if (pattern != nullptr && wanted != nullptr &&
      FcPatternAddInteger(pattern, FC_SPACING, FC_MONO) != 0) {
    if (FcFontSet* fonts = FcFontList(nullptr, pattern, wanted)) {
      for (int i = 0; i < fonts->nfont; ++i) {
        FcChar8* family = nullptr;
        if (!colourGlyphs(fonts->fonts[i]) &&
            FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch) {
          families.emplace_back(reinterpret_cast<const char*>(family));
        }
      }
      FcFontSetDestroy(fonts);
    }
  }
  if (wanted != nullptr) {
    FcObjectSetDestroy(wanted);
  }
  if (pattern != nullptr) {
    FcPatternDestroy(pattern);
  }
  std::ranges::sort(families);
  families.erase(std::unique(families.begin(), families.end()), families.end());
  return families;
}

std::optional<std::vector<std::string>> MonospaceFamilies::Get(
    const std::shared_ptr<FrameWaker>& waker) {
  if (!lister.joinable()) {
    lister = std::jthread([listed = listed, waker] {
      std::vector<std::string> families = ListMonospaceFamilies();
      {
        std::lock_guard lock(listed->mu);
        listed->families = std::move(families);
      }
      if (waker) {
        waker->Wake();
      }
    });
  }
  std::lock_guard lock(listed->mu);
  return listed->families;
}

}  // namespace corvane::toolkit
