/*
 * Maps character set names to Windows code page numbers and converts text between those code pages
 * and UTF-8 through iconv. One table serves both directions: a locale's name is looked up to get a
 * number, and a number is looked up to get the name iconv is opened with. The three public
 * conversions share one loop and differ in direction and in what a bad byte does. An unknown
 * number reaches that loop as a null name and comes back as nothing.
 */
#include "platform/codepage.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <array>
#include <cctype>
#include <cerrno>

namespace corvane::platform {
namespace {

// Several names may share one number. A search by number takes the first such row, so the order of
// the rows matters: 950 opens BIG5, not BIG5-HKSCS.
struct Charset {
  std::string_view name;   // as nl_langinfo spells it
  std::uint32_t codePage;  // Windows's number for it
  const char* iconvName;   // what iconv calls it
};

// GB18030 decodes every GBK and GB2312 text, so it serves the whole family.
constexpr std::array kCharsets{
    Charset{"UTF-8", 65001, "UTF-8"},
    Charset{"GB18030", 936, "GB18030"},
    Charset{"GBK", 936, "GB18030"},
    Charset{"GB2312", 936, "GB18030"},
    Charset{"BIG5", 950, "BIG5"},
    Charset{"BIG5-HKSCS", 950, "BIG5-HKSCS"},
    Charset{"SHIFT_JIS", 932, "CP932"},
    Charset{"EUC-JP", 20932, "EUC-JP"},
    Charset{"EUC-KR", 51949, "EUC-KR"},
    Charset{"EUC-TW", 51950, "EUC-TW"},
    Charset{"KOI8-R", 20866, "KOI8-R"},
    Charset{"CP1251", 1251, "CP1251"},
    Charset{"ISO-8859-1", 28591, "ISO-8859-1"},
    Charset{"ISO-8859-15", 28605, "ISO-8859-15"},
    Charset{"ANSI_X3.4-1968", 20127, "ASCII"},
};

// Ignores case but not punctuation: "utf-8" matches "UTF-8", while "UTF8" does not.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    // The casts are needed because toupper is undefined for a negative char other than EOF.
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

const char* iconvNameOf(std::uint32_t codePage) {
  for (const Charset& c : kCharsets) {
    if (c.codePage == codePage) {
      return c.iconvName;
    }
  }
  return nullptr;
}

enum class BadBytes { Fail, Replace };

// Converts with iconv. A byte that stands for no character fails the whole text, or (Replace)
// shows as U+FFFD while the rest goes on, a character cut short at the end being left over.
std::optional<Decoded> convert(const char* to, const char* from, std::string_view text,
                               BadBytes bad) {
  if (to == nullptr || from == nullptr) {
    return std::nullopt;
  }
  iconv_t cd = ::iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    return std::nullopt;
  }
  Decoded result;
  // Holds one round of output; longer text is gathered over several rounds.
  std::array<char, 4096> buffer;
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  bool ok = true;
  while (inLeft > 0) {
    char* outAt = buffer.data();
    size_t outLeft = buffer.size();
    // iconv moves in and inLeft past what it converted, so the next round resumes there.
    const size_t r = ::iconv(cd, &in, &inLeft, &outAt, &outLeft);
    // Saved at once, since the append below may allocate and change errno.
    const int err = errno;
    // Appended before the result is judged, because a call that fails may still have converted the
    // characters ahead of the bad one.
    result.text.append(buffer.data(), static_cast<size_t>(outAt - buffer.data()));
    // E2BIG means that the buffer filled up, not that the text is bad. After a success inLeft is 0
    // and the loop ends.
    if (r != static_cast<size_t>(-1) || err == E2BIG) {
      continue;
    }
    if (bad == BadBytes::Fail) {
      ok = false;
      break;
    }
    // The input ends inside a character. With "a" and the first two bytes of a three-byte UTF-8
    // character, the text is "a" and unfinished is 2; the caller has to put those bytes in front
    // of the next piece.
    if (err == EINVAL) {
      result.unfinished = inLeft;
      break;
    }
    // One byte is skipped for each mark, so decoding can pick up again at the very next byte: 61
    // FF 62 in UTF-8 gives "a", U+FFFD, "b".
    result.text.append("\xEF\xBF\xBD");
    ++in;
    --inLeft;
  }
  ::iconv_close(cd);
  if (!ok) {
    return std::nullopt;
  }
  return result;
}

}  // namespace

std::uint32_t CodePageOf(std::string_view charset) {
  for (const Charset& c : kCharsets) {
    if (sameName(c.name, charset)) {
      return c.codePage;
    }
  }
  return 0;
}

std::uint32_t OemCodePage() {
  // Read from the environment's locale without making it the process's own.
  locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) {
    return 0;
  }
  // The name belongs to the locale object, so it is turned into a number before that object is
  // freed.
  std::uint32_t codePage = CodePageOf(::nl_langinfo_l(CODESET, locale));
  ::freelocale(locale);
  return codePage;
}

bool LocaleAvailable(const std::string& name) {
  locale_t locale = ::newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) {
    return false;
  }
  ::freelocale(locale);
  return true;
}

std::optional<std::string> CodePageToUtf8(std::uint32_t codePage, std::string_view bytes) {
  auto converted = convert("UTF-8", iconvNameOf(codePage), bytes, BadBytes::Fail);
  return converted ? std::optional(std::move(converted->text)) : std::nullopt;
}

std::optional<std::string> Utf8ToCodePage(std::uint32_t codePage, std::string_view utf8) {
  auto converted = convert(iconvNameOf(codePage), "UTF-8", utf8, BadBytes::Fail);
  return converted ? std::optional(std::move(converted->text)) : std::nullopt;
}

std::optional<Decoded> DecodeCodePage(std::uint32_t codePage, std::string_view bytes) {
  return convert("UTF-8", iconvNameOf(codePage), bytes, BadBytes::Replace);
}

}  // namespace corvane::platform
