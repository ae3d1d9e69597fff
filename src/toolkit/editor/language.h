#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::toolkit::editor {

// A language the editor colours: a name for people and the highlighting library's definition
// file ("python.lang").
struct Language {
  std::string displayName;
  std::string definition;
  friend bool operator==(const Language&, const Language&) = default;
};

// The language of a file by its name (extension, else the whole name, as "Makefile"); nothing
// for a file the highlighting library does not know, or when its data is not installed. Safe
// from any thread.
std::optional<Language> LanguageForFileName(std::string_view fileName);
// The same against the highlighting data in `dataDir`.
std::optional<Language> LanguageForFileName(std::string_view fileName, const std::string& dataDir);

// Where the highlighting library keeps its definitions: its own setting (the
// SOURCE_HIGHLIGHT_DATADIR variable or its configuration file), else its installed folder.
const std::string& HighlightDataDir();

}  // namespace corvane::toolkit::editor
