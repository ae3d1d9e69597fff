/*
 * Unpacks the carried fonts and hands them to the toolkit, with Register guarding the sequence so
 * that it runs once.
 */
#include "assets/fonts.h"

#include <mutex>

#include "assets/gunzip.h"
#include "toolkit/fonts.h"

namespace corvane::assets::fonts {

std::span<const CarriedFont> Carried() {
  // Static because the returned span points into this array, which must outlive the call.
  static const CarriedFont fonts[] = {
      {"JetBrains Mono Regular", FontRegularGz()},
      {"JetBrains Mono Bold", FontBoldGz()},
      {"JetBrains Mono Italic", FontItalicGz()},
      {"WenQuanYi Micro Hei", FontCjkGz()},
  };
  return fonts;
}

util::Status RegisterAll(std::span<const CarriedFont> fonts) {
  for (const auto& font : fonts) {
    auto bytes = Gunzip(font.gz);
    if (!bytes) {
      return util::Fail("解压 " + font.name + " 字体失败", bytes.error());
    }
    if (auto registered = toolkit::RegisterFont(std::move(*bytes)); !registered) {
      return util::Fail("failed to register " + font.name, util::Error(registered.error()));
    }
  }
  return {};
}

util::Status Register() {
  static std::once_flag once;
  static util::Status result;
  // A failure is kept in result as well, so later calls report it again without another attempt.
  std::call_once(once, [] { result = RegisterAll(Carried()); });
  return result;
}

}  // namespace corvane::assets::fonts
