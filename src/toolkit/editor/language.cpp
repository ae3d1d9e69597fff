/*
 * Finds which highlighting definition suits a file name and loads definitions for the highlighter.
 * A name loses its folders, goes through the library's map and, if that knows nothing, through a
 * short alias table; the definition file must also exist. Lookups and loads share one catalogue
 * per data folder, created on first use and kept for the life of the process. DefinitionsMutex
 * guards the catalogues and is not recursive, so functions here that take it must not be called
 * with it held.
 */
#include "toolkit/editor/language.h"

#include <srchilite/langdefmanager.h>
#include <srchilite/langmap.h>
#include <srchilite/regexrulefactory.h>
#include <srchilite/settings.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "toolkit/editor/definitions.h"

namespace corvane::toolkit::editor {
namespace {

constexpr std::string_view kLangMap = "lang.map";

// File names the library's map lacks, with the definition that colours them best.
struct Alias {
  // Written in lower case, because aliasFor lowers the extension or the whole name before
  // comparing.
  std::string_view name;
  std::string_view definition;
  std::string_view displayName;
};
constexpr Alias kAliases[] = {
    {"yaml", "conf.lang", "YAML"},
    {"yml", "conf.lang", "YAML"},
    {"toml", "desktop.lang", "TOML"},
    {"md", "nohilite.lang", "Markdown"},
    {"markdown", "nohilite.lang", "Markdown"},
    {"mk", "makefile.lang", "Makefile"},
    {"dockerfile", "sh.lang", "Dockerfile"},
};

// People's names for definitions whose file name is not one already.
constexpr std::pair<std::string_view, std::string_view> kDisplayNames[] = {
    {"cpp.lang", "C++"},
    {"c.lang", "C"},
    {"csharp.lang", "C#"},
    {"sh.lang", "Shell"},
    {"zsh.lang", "Zsh"},
    {"json.lang", "JSON"},
    {"sql.lang", "SQL"},
    {"go.lang", "Go"},
    {"python.lang", "Python"},
    {"javascript.lang", "JavaScript"},
    {"coffeescript.lang", "CoffeeScript"},
    {"html.lang", "HTML"},
    {"xml.lang", "XML"},
    {"css.lang", "CSS"},
    {"php.lang", "PHP"},
    {"desktop.lang", "INI"},
    {"conf.lang", "Config"},
    {"makefile.lang", "Makefile"},
    {"latex.lang", "LaTeX"},
    {"bat.lang", "Batch"},
    {"vbscript.lang", "VBScript"},
    {"proto.lang", "Protocol Buffers"},
    {"pc.lang", "pkg-config"},
    {"caml.lang", "OCaml"},
    {"sml.lang", "Standard ML"},
    {"diff.lang", "Diff"},
    {"log.lang", "Log"},
    {"properties.lang", "Properties"},
    {"m4.lang", "M4"},
    {"s.lang", "Assembly"},
    {"asm.lang", "Assembly"},
    {"r.lang", "R"},
    {"d.lang", "D"},
    {"lua.lang", "Lua"},
    {"vim.lang", "Vim script"},
    {"upc.lang", "UPC"},
    {"glsl.lang", "GLSL"},
    {"xorg.lang", "Xorg"},
};

// A definition missing from the table is named after its file: "ruby.lang" is cut at the first dot
// and becomes "Ruby".
std::string displayNameOf(std::string_view definition) {
  for (auto [file, name] : kDisplayNames) {
    if (file == definition) {
      return std::string(name);
    }
  }
  std::string stem(definition.substr(0, definition.find('.')));
  if (!stem.empty() && stem[0] >= 'a' && stem[0] <= 'z') {
    stem[0] = static_cast<char>(stem[0] - 'a' + 'A');
  }
  return stem;
}

// Changes ASCII letters only, whatever the locale; the bytes of other characters pass through
// untouched.
std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

std::optional<Language> aliasFor(std::string_view fileName) {
  // The last dot decides: "config.YML" gives "yml", and "Dockerfile", having no dot, is compared
  // whole as "dockerfile".
  const size_t dot = fileName.rfind('.');
  const std::string ext =
      lowered(dot == std::string_view::npos ? fileName : fileName.substr(dot + 1));
  for (const Alias& a : kAliases) {
    if (a.name == ext) {
      return Language{std::string(a.displayName), std::string(a.definition)};
    }
  }
  return std::nullopt;
}

// What the library loaded from one data folder.
struct Catalogue {
  explicit Catalogue(const std::string& dir)
      : dir(dir), map(dir, std::string(kLangMap)), definitions(&rules) {}
  std::string dir;
  srchilite::LangMap map;
  // Must stay declared before definitions, which is given its address: members are built in this
  // order and destroyed in reverse.
  srchilite::RegexRuleFactory rules;
  srchilite::LangDefManager definitions;
};

// Null when the folder holds no language map. Called under DefinitionsMutex.
Catalogue* catalogueFor(const std::string& dir) {
  // Entries are never erased and sit behind unique_ptr, so a returned pointer stays valid. A null
  // is stored too: a folder whose map was missing or broken is not tried again in this process.
  static std::map<std::string, std::unique_ptr<Catalogue>> loaded;
  auto it = loaded.find(dir);
  if (it == loaded.end()) {
    std::error_code ec;
    std::unique_ptr<Catalogue> c;
    // The overload with an error code reports an unreadable path as false instead of throwing.
    if (std::filesystem::is_regular_file(std::filesystem::path(dir) / kLangMap, ec)) {
      c = std::make_unique<Catalogue>(dir);
      try {
        c->map.open();
      } catch (...) {
        c.reset();  // a map that does not parse colours nothing
      }
    }
    it = loaded.emplace(dir, std::move(c)).first;
  }
  return it->second.get();
}

bool definitionExists(const std::string& dir, std::string_view definition) {
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::path(dir) / definition, ec);
}

}  // namespace

std::mutex& DefinitionsMutex() {
  // Built on first use, so it is ready even for code that runs during static initialisation.
  static std::mutex mu;
  return mu;
}

const std::string& HighlightDataDir() {
  // Worked out once, under the lock because it asks the library; later changes to the setting go
  // unnoticed.
  static const std::string dir = [] {
    std::lock_guard lock(DefinitionsMutex());
    try {
      return srchilite::Settings::retrieveDataDir();
    } catch (...) {
      return srchilite::Settings::getDefaultDataDir();
    }
  }();
  return dir;
}

std::optional<Language> LanguageForFileName(std::string_view fileName) {
  // The folder is resolved before the call, so its lock is released by the time the other overload
  // takes the mutex.
  return LanguageForFileName(fileName, HighlightDataDir());
}

std::optional<Language> LanguageForFileName(std::string_view fileName, const std::string& dataDir) {
  // Both separators count: "src\app.py" becomes "app.py", and a path ending in a separator leaves
  // an empty name and no language.
  const size_t slash = fileName.find_last_of("/\\");
  if (slash != std::string_view::npos) {
    fileName.remove_prefix(slash + 1);
  }
  if (fileName.empty()) {
    return std::nullopt;
  }
  std::string definition;
  {
    // Held for the catalogue and map lookup only; the checks below touch just constant tables and
    // the file system.
    std::lock_guard lock(DefinitionsMutex());
    Catalogue* c = catalogueFor(dataDir);
    if (c == nullptr) {
      return std::nullopt;
    }
    try {
      definition = c->map.getMappedFileNameFromFileName(std::string(fileName));
    } catch (...) {
      // A failed lookup counts as an unknown name, so the aliases still get their turn.
      definition.clear();
    }
  }
  if (definition.empty()) {
    // Aliases return before the plain-text test below, so "notes.md" is reported as Markdown even
    // though its definition is nohilite.lang.
    auto alias = aliasFor(fileName);
    if (alias && definitionExists(dataDir, alias->definition)) {
      return alias;
    }
    return std::nullopt;
  }
  if (definition == "nohilite.lang" || !definitionExists(dataDir, definition)) {
    return std::nullopt;  // plain text by the library's own word
  }
  return Language{displayNameOf(definition), definition};
}

srchilite::HighlightStatePtr LoadDefinition(const std::string& dataDir,
                                            const std::string& definition) {
  // Needs no lock, and spares the library a request for a file that is not there.
  if (!definitionExists(dataDir, definition)) {
    return {};
  }
  std::lock_guard lock(DefinitionsMutex());
  Catalogue* c = catalogueFor(dataDir);
  if (c == nullptr) {
    return {};
  }
  try {
    // Building a definition can throw; the handler turns that into null, on which Highlighter::For
    // gives no highlighter.
    return c->definitions.getHighlightState(dataDir, definition);
  } catch (...) {
    return {};  // a definition that does not build colours nothing
  }
}

}  // namespace corvane::toolkit::editor
