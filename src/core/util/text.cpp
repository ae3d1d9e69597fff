#include "core/util/text.h"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace corvane::util {
namespace {

// Mapping through a case map is read-only, so one map serves every thread. It is never closed:
// background threads still sorting listings while the process exits may use it after static
// objects are gone.
const UCaseMap* rootCaseMap() {
  static const UCaseMap* const map = [] {
    UErrorCode err = U_ZERO_ERROR;
    return ucasemap_open("", 0, &err);
  }();
  return map;
}

bool isSpace(UChar32 c) {
  return c >= 0 && u_isUWhiteSpace(c);
}

}  // namespace

std::string ToLower(std::string_view utf8) {
  const UCaseMap* map = rootCaseMap();
  if (map == nullptr || utf8.empty()) {
    return std::string(utf8);
  }
  const auto length = static_cast<int32_t>(utf8.size());
  // Lower case is rarely longer than the text; when it is, ICU says by how much.
  std::string out(utf8.size() + 8, '\0');
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = ucasemap_utf8ToLower(map, out.data(), static_cast<int32_t>(out.size()), utf8.data(),
                                   length, &err);
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    out.resize(static_cast<size_t>(n));
    err = U_ZERO_ERROR;
    n = ucasemap_utf8ToLower(map, out.data(), n, utf8.data(), length, &err);
  }
  if (U_FAILURE(err)) {
    return std::string(utf8);
  }
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string_view TrimSpace(std::string_view utf8) {
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  const auto length = static_cast<int32_t>(utf8.size());
  int32_t start = 0;
  while (start < length) {
    int32_t next = start;
    UChar32 c = 0;
    U8_NEXT(s, next, length, c);
    if (!isSpace(c)) {
      break;
    }
    start = next;
  }
  int32_t end = length;
  while (end > start) {
    int32_t previous = end;
    UChar32 c = 0;
    U8_PREV(s, start, previous, c);
    if (!isSpace(c)) {
      break;
    }
    end = previous;
  }
  return utf8.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

}  // namespace corvane::util
