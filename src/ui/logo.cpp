/*
 * Decodes the embedded PNG into one file-local image that views then borrow by reference; until
 * decoding succeeds they get a default-constructed image.
 */
#include "ui/logo.h"

#include "assets/embedded.h"

namespace corvane::ui {
namespace {

constexpr int kKeptPixels = 256;

toolkit::Image decoded;

}  // namespace

util::Status DecodeLogo() {
  auto image = toolkit::Image::DecodePng(assets::LogoPng());
  if (!image) {
    return util::Fail("解析 Corvane 图标", util::Error(image.error()));
  }
  decoded = image->Resampled(kKeptPixels, kKeptPixels);
  return {};
}

const toolkit::Image& appLogo() {
  return decoded;
}

}  // namespace corvane::ui
