#pragma once

#include <string_view>
#include <vector>

#include "toolkit/function_ref.h"

namespace corvane::toolkit {

// Breaks text into lines no wider than `width`, given each character's advance. Line feeds
// always break. Latin text breaks at spaces, which the break swallows; Chinese, Japanese and
// Korean text may break between any two characters, though never before closing punctuation;
// a word longer than the width breaks where it must. Every line holds at least one character.
std::vector<std::string_view> WrapLines(std::string_view text, float width,
                                        FunctionRef<float(char32_t)> advance);

}  // namespace corvane::toolkit
