#include "session/pipe_text.h"

#include "platform/codepage.h"

namespace corvane::session {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kEscape = 0x1B;

struct Lead {
  size_t size = 0;  // 0: not a lead byte
  unsigned char low = 0x80;
  unsigned char high = 0xBF;  // the range of the byte after it
};

Lead leadOf(unsigned char b) {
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

bool continuation(unsigned char b) {
  return b >= 0x80 && b <= 0xBF;
}

// The length of the well-formed sequence at i, or 0.
size_t sequenceAt(std::string_view s, size_t i) {
  const Lead lead = leadOf(static_cast<unsigned char>(s[i]));
  if (lead.size == 0 || i + lead.size > s.size()) {
    return 0;
  }
  const auto second = static_cast<unsigned char>(s[i + 1]);
  if (second < lead.low || second > lead.high) {
    return 0;
  }
  for (size_t k = 2; k < lead.size; ++k) {
    if (!continuation(static_cast<unsigned char>(s[i + k]))) {
      return 0;
    }
  }
  return lead.size;
}

}  // namespace

std::u32string DecodeUtf8(std::string_view utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    const size_t n = sequenceAt(utf8, i);
    if (n == 0) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    char32_t c = b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    out.push_back(c);
    i += n;
  }
  return out;
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      c = kReplacement;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | c >> 6));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | c >> 12));
      out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | c >> 18));
      out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

Utf8Check isUTF8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    const Lead lead = leadOf(b);
    if (lead.size == 0) {
      return {false, 0};
    }
    const size_t remaining = s.size() - i;
    if (remaining < lead.size) {
      if (remaining < 2) {
        return {true, remaining};
      }
      const auto second = static_cast<unsigned char>(s[i + 1]);
      if (second < lead.low || second > lead.high) {
        return {false, 0};
      }
      if (remaining < 3 || continuation(static_cast<unsigned char>(s[i + 2]))) {
        return {true, remaining};
      }
      return {false, 0};
    }
    const size_t n = sequenceAt(s, i);
    if (n == 0) {
      return {false, 0};
    }
    i += n;
  }
  return {true, 0};
}

int runeWidth(char32_t c) {
  struct Range {
    char32_t first;
    char32_t last;
  };
  static constexpr Range wide[] = {
      {0x1100, 0x115F}, {0x2E80, 0xA4CF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
      {0xFE30, 0xFE6F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
  };
  for (const Range& r : wide) {
    if (c >= r.first && c <= r.last) {
      return 2;
    }
  }
  return 1;
}

size_t skipEscapeSequence(std::u32string_view keys, size_t i) {
  if (i >= keys.size() || keys[i] != kEscape) {
    return i;
  }
  if (i + 1 >= keys.size()) {
    return i + 1;
  }
  if (keys[i + 1] == U'[') {
    for (size_t k = i + 2; k < keys.size(); ++k) {
      if (keys[k] >= 0x40 && keys[k] <= 0x7E) {
        return k + 1;
      }
    }
    return keys.size();
  }
  if (keys[i + 1] == U'O') {
    return i + 2 < keys.size() ? i + 3 : keys.size();
  }
  return i + 2;
}

std::string crlfNormalizer::Normalize(std::string_view chunk) {
  if (chunk.empty()) {
    return {};
  }
  bool bare = false;
  unsigned char previous = lastByte;
  for (char c : chunk) {
    if (c == '\n' && previous != '\r') {
      bare = true;
      break;
    }
    previous = static_cast<unsigned char>(c);
  }
  if (!bare) {
    lastByte = static_cast<unsigned char>(chunk.back());
    return std::string(chunk);
  }
  std::string out;
  out.reserve(chunk.size() + chunk.size() / 8 + 8);
  for (char c : chunk) {
    if (c == '\n' && lastByte != '\r') {
      out.push_back('\r');
    }
    out.push_back(c);
    lastByte = static_cast<unsigned char>(c);
  }
  return out;
}

bool OutputDecoder::converts() const {
  return codePage != 0 && codePage != platform::kCodePageUtf8;
}

std::string OutputDecoder::Feed(std::string_view chunk) {
  std::string data = std::move(held);
  held.clear();
  data.append(chunk);
  if (!converts()) {
    return data;
  }
  if (Utf8Check check = isUTF8(data); check.valid) {
    held = data.substr(data.size() - check.tail);
    data.resize(data.size() - check.tail);
    return data;
  }
  auto decoded = platform::DecodeCodePage(codePage, data);
  if (!decoded) {
    return data;
  }
  held = data.substr(data.size() - decoded->unfinished);
  return std::move(decoded->text);
}

std::string OutputDecoder::Finish() {
  std::string rest = std::move(held);
  held.clear();
  if (rest.empty() || !converts()) {
    return rest;
  }
  return platform::CodePageToUtf8(codePage, rest).value_or(rest);
}

}  // namespace corvane::session
