#pragma once

#include <string>
#include <string_view>
#include <vector>

// Tab completion for the pipe shell, which never sees the partial line itself: the first word of
// a command from a list of common commands and the working folder's programs and folders, later
// words as paths. Candidates carry what follows them: a space after a command or file, "/" after
// a folder.
namespace corvane::session {

struct completionResult {
  std::u32string NewLine{};
  // The end of the typed word taken back because the real name differs in case ("doc" for
  // "Documents/"); the caller echoes its erasure before the inserted text.
  std::u32string Erased{};
  std::u32string Inserted{};               // appended to the line; the caller echoes it
  std::vector<std::string> Suggestions{};  // to list below the line
  bool Handled = false;                    // false: Tab does nothing
  bool SingleMatch = false;
};

completionResult Autocomplete(std::u32string_view line, const std::string& workDir);

struct LastWord {
  std::string word;
  size_t start = 0;  // byte position in the line
};
LastWord extractLastWord(std::string_view text);
bool isFirstWord(std::string_view text, size_t wordStart);
std::vector<std::string> matchCommands(std::string_view word, const std::string& workDir);
std::vector<std::string> matchFilesAndDirs(std::string_view word, const std::string& workDir);
completionResult listAllDirEntries(std::u32string_view line, const std::string& workDir);
// Letter case counts, as the names are inserted as they are; keeps whole characters.
std::string longestCommonPrefix(const std::vector<std::string>& texts);
// Columns for an 80-column terminal, rows ended by CR LF except the last.
std::string FormatSuggestions(const std::vector<std::string>& items);

}  // namespace corvane::session
