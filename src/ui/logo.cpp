#include "ui/logo.h"

#include "assets/embedded.h"

namespace corvane::ui {
namespace {

toolkit::Image decoded;

}  // namespace

util::Status DecodeLogo() {
  auto image = toolkit::Image::DecodePng(assets::LogoPng());
  if (!image) {
    return util::Fail("解析 Corvane 图标", util::Error(image.error()));
  }
  decoded = std::move(*image);
  return {};
}

const toolkit::Image& appLogo() {
  return decoded;
}

}  // namespace corvane::ui
