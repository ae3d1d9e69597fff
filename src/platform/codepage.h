#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Character sets named by Windows code page numbers, as the console's "OEM code page" is: on this
// system it is the character set of the user's locale.
namespace corvane::platform {

inline constexpr std::uint32_t kCodePageUtf8 = 65001;

// The locale's character set as a code page: 65001 for UTF-8, 936 for GBK, GB2312 and GB18030,
// and the like; 0 for a character set without a number here.
std::uint32_t OemCodePage();

// The code page of a character set name as nl_langinfo(CODESET) gives it; 0 when unknown.
std::uint32_t CodePageOf(std::string_view charset);

// Conversions between a code page and UTF-8; nothing when the code page is unknown or the text
// does not convert.
std::optional<std::string> CodePageToUtf8(std::uint32_t codePage, std::string_view bytes);
std::optional<std::string> Utf8ToCodePage(std::uint32_t codePage, std::string_view utf8);

// A program's output in a code page as UTF-8, as a console shows it: a byte that stands for no
// character shows as U+FFFD and the rest goes on; a character cut short at the end is left
// over (`unfinished` bytes) for the next piece. Nothing when the code page is unknown.
struct Decoded {
  std::string text;
  size_t unfinished = 0;
};
std::optional<Decoded> DecodeCodePage(std::uint32_t codePage, std::string_view bytes);

// Whether the system has the named locale ("zh_CN.UTF-8"), so a program given it can use it.
bool LocaleAvailable(const std::string& name);

}  // namespace corvane::platform
