#include "assets/fonts.h"

#include <mutex>

#include "toolkit/fonts.h"

namespace corvane::assets::fonts {

std::span<const CarriedFont> Carried() {
  static const CarriedFont fonts[] = {
      {"JetBrains Mono Regular", FontRegular()},
      {"JetBrains Mono Bold", FontBold()},
      {"JetBrains Mono Italic", FontItalic()},
      {"WenQuanYi Micro Hei", FontCjk()},
  };
  return fonts;
}

util::Status RegisterAll(std::span<const CarriedFont> fonts) {
  for (const auto& font : fonts) {
    if (auto registered = toolkit::RegisterLastingFont(font.bytes); !registered) {
      return util::Fail("failed to register " + font.name, util::Error(registered.error()));
    }
  }
  return {};
}

util::Status Register() {
  static std::once_flag once;
  static util::Status result;
  std::call_once(once, [] { result = RegisterAll(Carried()); });
  return result;
}

}  // namespace corvane::assets::fonts
