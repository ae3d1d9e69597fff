#include "platform/codepage.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <array>
#include <cctype>
#include <cerrno>

namespace corvane::platform {
namespace {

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
    Charset{"EUC-TW", 950, "EUC-TW"},
    Charset{"KOI8-R", 20866, "KOI8-R"},
    Charset{"CP1251", 1251, "CP1251"},
    Charset{"ISO-8859-1", 28591, "ISO-8859-1"},
    Charset{"ISO-8859-15", 28605, "ISO-8859-15"},
    Charset{"ANSI_X3.4-1968", 20127, "ASCII"},
};

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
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

std::optional<std::string> convert(const char* to, const char* from, std::string_view text) {
  if (to == nullptr || from == nullptr) {
    return std::nullopt;
  }
  iconv_t cd = ::iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    return std::nullopt;
  }
  std::string out(text.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  size_t done = 0;
  bool ok = true;
  while (inLeft > 0) {
    char* outAt = out.data() + done;
    size_t outLeft = out.size() - done;
    size_t r = ::iconv(cd, &in, &inLeft, &outAt, &outLeft);
    done = out.size() - outLeft;
    if (r != static_cast<size_t>(-1)) {
      continue;
    }
    if (errno != E2BIG) {
      ok = false;  // a byte that is not of the character set, or a character cut short
      break;
    }
    out.resize(out.size() * 2);
  }
  ::iconv_close(cd);
  if (!ok) {
    return std::nullopt;
  }
  out.resize(done);
  return out;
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
  return convert("UTF-8", iconvNameOf(codePage), bytes);
}

std::optional<std::string> Utf8ToCodePage(std::uint32_t codePage, std::string_view utf8) {
  return convert(iconvNameOf(codePage), "UTF-8", utf8);
}

}  // namespace corvane::platform
