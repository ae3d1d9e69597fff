#pragma once

#include <string>
#include <string_view>

namespace corvane::toolkit {

// Registers, once, the installed font the desktop draws the character with, when no registered
// face has it: true when a face of that font now has it. Each character is looked up once and
// each file read once; colour fonts are left to the colour glyphs.
bool RegisterInstalledFontFor(char32_t c);

// Registers an installed family's regular and bold faces: the family name to ask the registry
// for, or nothing when the family is not installed. Each family is looked up once.
std::string RegisterInstalledFamily(std::string_view family);

// A family list for the registry: the installed family when there is one, then `fallback`.
std::string InstalledFamilyOr(std::string_view family, std::string_view fallback);

}  // namespace corvane::toolkit
