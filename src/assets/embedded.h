#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// Files the program carries, placed in it at build time.
namespace corvane::assets {

using Bytes = std::span<const std::uint8_t>;

// gzip-compressed TrueType files: JetBrains Mono in three styles, and the WenQuanYi Micro Hei
// collection that covers Chinese.
Bytes FontRegularGz();
Bytes FontBoldGz();
Bytes FontItalicGz();
Bytes FontCjkGz();

// The application logo: a 1024 by 1024 RGBA PNG.
Bytes LogoPng();

// The static BusyBox program, gzip-compressed; empty when the build carries none. Its SHA-256
// as 64 lower-case hexadecimal digits, fixed when the program was built.
Bytes BusyboxGz();
std::string_view BusyboxSha256();

}  // namespace corvane::assets
