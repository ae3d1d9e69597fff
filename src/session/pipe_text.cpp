/*
 * Checks, measures and converts text on its way between a piped shell and a terminal view. The
 * free functions keep no state; crlfNormalizer and OutputDecoder carry a little from one chunk to
 * the next, so each must see one stream's chunks in order. OutputDecoder relies on isUTF8 to
 * choose between passing bytes on and converting them.
 */
#include "session/pipe_text.h"

#include "platform/codepage.h"
#include "toolkit/utf8.h"

namespace corvane::session {
namespace {

constexpr char32_t kEscape = 0x1B;

}  // namespace

Utf8Check isUTF8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    const toolkit::Utf8Lead lead = toolkit::LeadOf(b);
    if (lead.size == 0) {
      return {false, 0};
    }
    const size_t remaining = s.size() - i;
    // The character is cut short, so only the bytes present are checked. E4 BD, the start of a
    // three-byte character, gives a valid result with a tail of 2.
    if (remaining < lead.size) {
      if (remaining < 2) {
        return {true, remaining};
      }
      const auto second = static_cast<unsigned char>(s[i + 1]);
      // The range for the second byte depends on the lead byte, which rules out overlong forms and
      // surrogates.
      if (second < lead.low || second > lead.high) {
        return {false, 0};
      }
      if (remaining < 3 || toolkit::IsContinuation(static_cast<unsigned char>(s[i + 2]))) {
        return {true, remaining};
      }
      return {false, 0};
    }
    const size_t n = toolkit::Utf8SequenceAt(s, i);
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
  // U+4E2D lies in 0x2E80 to 0xA4CF and takes 2 columns; "a" matches no range and takes 1.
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
      // Digits and semicolons lie below 0x40, so ESC [ 1 ; 5 C from position 0 ends at "C" and
      // gives 6. An unfinished sequence is skipped to the end of the input.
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
  // The scan works on a copy, because the rewriting pass must start from the previous chunk's last
  // byte. After a chunk "a\r", a chunk "\n" passes unchanged; "a\nb" becomes "a\r\nb".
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
  // A moved-from string has an unspecified value, so it is emptied explicitly.
  held.clear();
  data.append(chunk);
  if (!converts()) {
    return data;
  }
  // UTF-8 is tried first, since converting it from the code page would garble it. Of 6 bytes with
  // a tail of 2, 4 go out and 2 wait.
  if (Utf8Check check = isUTF8(data); check.valid) {
    held = data.substr(data.size() - check.tail);
    data.resize(data.size() - check.tail);
    return data;
  }
  auto decoded = platform::DecodeCodePage(codePage, data);
  // Output that cannot be decoded is passed on as raw bytes.
  if (!decoded) {
    return data;
  }
  held = data.substr(data.size() - decoded->unfinished);
  return std::move(decoded->text);
}

std::string OutputDecoder::Finish() {
  std::string rest = std::move(held);
  held.clear();
  // Nothing more can complete the held bytes, so they are converted as they are, or returned raw
  // if that fails.
  if (rest.empty() || !converts()) {
    return rest;
  }
  return platform::CodePageToUtf8(codePage, rest).value_or(rest);
}

}  // namespace corvane::session
