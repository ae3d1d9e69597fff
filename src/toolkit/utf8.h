#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 as the whole program reads and writes it: malformed bytes read as U+FFFD, one each.
namespace corvane::toolkit {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// A lead byte: how long its sequence is (0: not a lead byte), and the range the byte after it
// must lie in, which rules out overlong forms, surrogates and code points past U+10FFFF.
struct Utf8Lead {
  size_t size = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
};

constexpr Utf8Lead LeadOf(unsigned char b) {
  if (b < 0x80) {
    return {1};
  }
  if (b >= 0xC2 && b <= 0xDF) {
    return {2};
  }
  if (b == 0xE0) {
    return {3, 0xA0, 0xBF};
  }
  if (b == 0xED) {
    return {3, 0x80, 0x9F};
  }
  if (b >= 0xE1 && b <= 0xEF) {
    return {3};
  }
  if (b == 0xF0) {
    return {4, 0x90, 0xBF};
  }
  if (b >= 0xF1 && b <= 0xF3) {
    return {4};
  }
  if (b == 0xF4) {
    return {4, 0x80, 0x8F};
  }
  return {};
}

constexpr bool IsContinuation(unsigned char b) {
  return b >= 0x80 && b <= 0xBF;
}

// The length of the well-formed sequence at i, or 0.
constexpr size_t Utf8SequenceAt(std::string_view s, size_t i) {
  const Utf8Lead lead = LeadOf(static_cast<unsigned char>(s[i]));
  if (lead.size <= 1 || i + lead.size > s.size()) {
    return lead.size == 1 ? 1 : 0;
  }
  const auto second = static_cast<unsigned char>(s[i + 1]);
  if (second < lead.low || second > lead.high) {
    return 0;
  }
  for (size_t k = 2; k < lead.size; ++k) {
    if (!IsContinuation(static_cast<unsigned char>(s[i + k]))) {
      return 0;
    }
  }
  return lead.size;
}

// Calls `fn` with each code point of UTF-8 text.
template <class Fn>
void ForEachCodepoint(std::string_view text, Fn fn) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      fn(static_cast<char32_t>(lead));
      ++i;
      continue;
    }
    const size_t length = Utf8SequenceAt(text, i);
    if (length == 0) {
      fn(kReplacementCharacter);
      ++i;
      continue;
    }
    char32_t c = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    fn(c);
    i += length;
  }
}

std::u32string DecodeUtf8(std::string_view utf8);
// A surrogate or a value past U+10FFFF is written as U+FFFD.
void AppendUtf8(std::string& out, char32_t c);
std::string EncodeUtf8(std::u32string_view text);

}  // namespace corvane::toolkit
