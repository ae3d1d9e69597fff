/*
 * Gives typed access to the files linked into the program, as views over static memory that need
 * no freeing and stay valid while it runs.
 */
#include "assets/embedded.h"

// Symbols bracketing each carried file, defined by the assembler sources the build generates.
extern "C" {
// The arrays have no declared size, so a length comes only from the distance between a start
// symbol and its end symbol. Equal addresses give an empty span.
extern const std::uint8_t corvane_font_regular[], corvane_font_regular_end[];
extern const std::uint8_t corvane_font_bold[], corvane_font_bold_end[];
extern const std::uint8_t corvane_font_italic[], corvane_font_italic_end[];
extern const std::uint8_t corvane_font_cjk[], corvane_font_cjk_end[];
extern const std::uint8_t corvane_logo_png[], corvane_logo_png_end[];
extern const std::uint8_t corvane_busybox[], corvane_busybox_end[];
}

namespace corvane::assets {

Bytes FontRegularGz() {
  return {corvane_font_regular, corvane_font_regular_end};
}
Bytes FontBoldGz() {
  return {corvane_font_bold, corvane_font_bold_end};
}
Bytes FontItalicGz() {
  return {corvane_font_italic, corvane_font_italic_end};
}
Bytes FontCjkGz() {
  return {corvane_font_cjk, corvane_font_cjk_end};
}
Bytes LogoPng() {
  return {corvane_logo_png, corvane_logo_png_end};
}
Bytes BusyboxGz() {
  return {corvane_busybox, corvane_busybox_end};
}
std::string_view BusyboxSha256() {
  return CORVANE_BUSYBOX_SHA256;
}

}  // namespace corvane::assets
