/*
 * Completes the last word of a command line on Tab and lays out the choices. Autocomplete works on
 * UTF-8 bytes to find the word and its position: the first word of a command is matched against
 * built-in names and the programs and folders of the working folder, a later one against paths.
 * One candidate replaces the word; several extend it to their common prefix and are returned as
 * suggestions. Edits are made in code points, since the line is UTF-32. Nothing is cached, so each
 * call reads the folder again.
 */
#include "session/completion.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "core/util/text.h"
#include "session/pipe_text.h"
#include "toolkit/utf8.h"

namespace corvane::session {
namespace {

namespace fs = std::filesystem;

// Entries must be lower case: matchCommands lowers the typed word but compares these as they are.
constexpr std::array<std::string_view, 56> kBuiltinCommands = {
    "busybox", "cat",     "cd",     "chmod",      "chown", "clear",   "cls",      "cmd",
    "cp",      "curl",    "date",   "df",         "dir",   "echo",    "env",      "exit",
    "find",    "git",     "grep",   "head",       "help",  "history", "hostname", "id",
    "ip",      "kill",    "less",   "ln",         "ls",    "mkdir",   "more",     "mv",
    "nano",    "netstat", "ping",   "powershell", "ps",    "pwd",     "rm",       "rmdir",
    "sed",     "sh",      "sort",   "ssh",        "tail",  "tar",     "tee",      "touch",
    "uname",   "uniq",    "uptime", "vi",         "vim",   "wc",      "which",    "whoami",
};
constexpr std::array<std::string_view, 4> kProgramExtensions = {".exe", ".bat", ".cmd", ".sh"};
constexpr std::string_view kSeparators = ";|&";
constexpr size_t kTerminalColumns = 80;
constexpr size_t kMinColumnWidth = 12;
constexpr size_t kColumnGap = 3;

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

bool startsWithFolded(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         util::ToLower(text.substr(0, prefix.size())) == util::ToLower(prefix);
}

struct Entry {
  std::string name;
  bool folder = false;
  bool program = false;
};

// The entries of a folder, links followed; nothing when it cannot be read.
std::vector<Entry> readFolder(const std::string& folder) {
  std::vector<Entry> entries;
  if (folder.empty()) {
    return entries;
  }
  std::error_code ec;
  // A failed step ends the loop and keeps the entries read so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // Kept apart from ec, so that a link to nothing does not end the listing; it is listed as
    // neither folder nor executable.
    std::error_code statError;
    const fs::file_status status = it->status(statError);
    const bool isFolder = fs::is_directory(status);
    // On this system a program is a file that may be executed, whatever its name.
    const bool executable = fs::is_regular_file(status) &&
                            (status.permissions() & (fs::perms::owner_exec | fs::perms::group_exec |
                                                     fs::perms::others_exec)) != fs::perms::none;
    std::string name = it->path().filename().string();
    // "Setup.EXE" gives ".exe" and counts as a program; a name without a dot gives an empty
    // extension, which matches nothing.
    const size_t dot = name.rfind('.');
    const std::string extension =
        dot == std::string::npos ? std::string() : util::ToLower(name.substr(dot));
    const bool named = std::ranges::find(kProgramExtensions, extension) != kProgramExtensions.end();
    entries.push_back({std::move(name), isFolder, executable || named});
  }
  return entries;
}

// Keeps whole UTF-8 characters: a cut one would be inserted as a broken character.
std::string wholeCharacters(std::string text) {
  const Utf8Check check = isUTF8(text);
  // Text that fails the check is returned as it is.
  if (check.valid) {
    text.resize(text.size() - check.tail);
  }
  return text;
}

completionResult unhandled(std::u32string_view line) {
  return {std::u32string(line), {}, {}, {}, false, false};
}

// Completes the typed word at the end of the line to the text of a real name: what differs in
// case is typed again, so "cd doc" becomes "cd Documents/" rather than a path that does not exist.
void completeWordTo(completionResult& result, std::string_view typed, std::string_view name) {
  const std::u32string word = toolkit::DecodeUtf8(typed);
  const std::u32string real = toolkit::DecodeUtf8(name);
  // Only what follows the first difference is retyped: "Doc" to "Documents/" erases nothing and
  // inserts "uments/", while "doc" erases all three letters and inserts the whole name.
  const auto [kept, _] = std::ranges::mismatch(word, real);
  const auto same = static_cast<size_t>(kept - word.begin());
  result.Erased = word.substr(same);
  result.Inserted = real.substr(same);
  // Relies on the line ending with the typed word. Autocomplete ensures this by making the word
  // empty after a trailing blank.
  result.NewLine.resize(result.NewLine.size() - result.Erased.size());
  result.NewLine += result.Inserted;
}

}  // namespace

// Gives the word and its byte offset: "ls | gr" yields "gr" at 5. Trailing blanks are skipped, so
// "cat " still yields "cat" at 0, and a line ending in a separator yields an empty word just after
// it.
LastWord extractLastWord(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && isBlank(text[end - 1])) {
    --end;
  }
  if (end == 0) {
    return {"", text.size()};
  }
  if (kSeparators.find(text[end - 1]) != std::string_view::npos) {
    return {"", end};
  }
  size_t start = end - 1;
  while (start > 0 && !isBlank(text[start - 1]) &&
         kSeparators.find(text[start - 1]) == std::string_view::npos) {
    --start;
  }
  return {std::string(text.substr(start, end - start)), start};
}

// A word is a command at the start of the line or after a separator: for "gr" in "ls | gr" the
// text before it trims to "ls |", which ends in one.
bool isFirstWord(std::string_view text, size_t wordStart) {
  std::string_view before = util::TrimSpace(text.substr(0, wordStart));
  return before.empty() || kSeparators.find(before.back()) != std::string_view::npos;
}

std::vector<std::string> matchCommands(std::string_view word, const std::string& workDir) {
  const std::string lowered = util::ToLower(word);
  std::vector<std::string> out;
  for (std::string_view command : kBuiltinCommands) {
    if (command.starts_with(lowered)) {
      // The space ends the word, so the next argument can be typed at once.
      out.push_back(std::string(command) + " ");
    }
  }
  for (const Entry& entry : readFolder(workDir)) {
    if ((!entry.folder && !entry.program) || !util::ToLower(entry.name).starts_with(lowered)) {
      continue;
    }
    std::string candidate = entry.name + (entry.folder ? "/" : " ");
    // An executable named "git" in the folder would repeat the built-in "git "; a folder of that
    // name differs by its slash and stays.
    if (std::ranges::find(out, candidate) == out.end()) {
      out.push_back(std::move(candidate));
    }
  }
  std::ranges::sort(out);
  return out;
}

std::vector<std::string> matchFilesAndDirs(std::string_view word, const std::string& workDir) {
  // "src/ma" splits into the folder "src/" and the partial name "ma". Case is ignored in the
  // partial name only; the folder part is used as typed.
  const size_t slash = word.rfind('/');
  const std::string typed(slash == std::string_view::npos ? "" : word.substr(0, slash + 1));
  const std::string partial =
      util::ToLower(slash == std::string_view::npos ? word : word.substr(slash + 1));
  std::string folder = workDir;
  if (!typed.empty()) {
    folder = typed.starts_with("/") ? fs::path(typed).lexically_normal().string()
                                    : (fs::path(workDir) / typed).string();
  }
  std::vector<std::string> out;
  if (folder.empty()) {
    return out;
  }
  for (const Entry& entry : readFolder(folder)) {
    if (util::ToLower(entry.name).starts_with(partial)) {
      // The typed folder goes back in front, because the candidate replaces the whole word and not
      // just its last part.
      out.push_back(typed + entry.name + (entry.folder ? "/" : " "));
    }
  }
  std::ranges::sort(out);
  return out;
}

completionResult listAllDirEntries(std::u32string_view line, const std::string& workDir) {
  std::vector<std::string> names;
  for (const Entry& entry : readFolder(workDir)) {
    names.push_back(entry.name + (entry.folder ? "/" : ""));
  }
  if (names.empty()) {
    return unhandled(line);
  }
  std::ranges::sort(names);
  return {.NewLine = std::u32string(line), .Suggestions = std::move(names), .Handled = true};
}

std::string longestCommonPrefix(const std::vector<std::string>& texts) {
  if (texts.empty()) {
    return {};
  }
  std::string prefix = texts.front();
  // Shortens the first text until each of the others starts with it: "main.cpp " and "main.h "
  // leave "main.". This works on bytes and may stop inside a character, hence the trimming at the
  // end.
  for (size_t i = 1; i < texts.size(); ++i) {
    while (!prefix.empty() && !texts[i].starts_with(prefix)) {
      prefix.pop_back();
    }
  }
  return wholeCharacters(std::move(prefix));
}

completionResult Autocomplete(std::u32string_view line, const std::string& workDir) {
  if (line.empty()) {
    return unhandled(line);
  }
  const std::string text = toolkit::EncodeUtf8(line);
  LastWord last = extractLastWord(text);
  // After a blank the next word has not begun: it is completed from nothing, so "cat <Tab>"
  // offers the folder's entries rather than completing "cat" again.
  if (isBlank(text.back())) {
    last = {"", text.size()};
  }
  const bool commandPosition = isFirstWord(text, last.start);
  // Holds for a line of blanks and after a separator, as in "ls | ". Matching an empty word there
  // would offer every built-in command, so the folder is listed instead.
  if (last.word.empty() && last.start == text.size() && commandPosition) {
    return listAllDirEntries(line, workDir);
  }
  std::vector<std::string> candidates =
      commandPosition ? matchCommands(last.word, workDir) : matchFilesAndDirs(last.word, workDir);
  if (candidates.empty()) {
    return unhandled(line);
  }
  completionResult result{std::u32string(line), {}, {}, {}, true, false};
  if (candidates.size() == 1) {
    completeWordTo(result, last.word, candidates.front());
    result.SingleMatch = true;
    return result;
  }
  const std::string prefix = longestCommonPrefix(candidates);
  // With "ma" typed, "main." adds "in.". Candidates that differ in case, such as "Documents/" and
  // "docs/", share no prefix; the line then stays as typed and only the suggestions are given.
  if (prefix.size() > last.word.size() && startsWithFolded(prefix, last.word)) {
    completeWordTo(result, last.word, prefix);
  }
  result.Suggestions = std::move(candidates);
  return result;
}

std::string FormatSuggestions(const std::vector<std::string>& items) {
  if (items.empty()) {
    return {};
  }
  size_t longest = 0;
  for (const std::string& item : items) {
    longest = std::max(longest, item.size());
  }
  // A longest item of 20 bytes gives columns of 23 and so 3 to a row; short items still get 12.
  const size_t width = std::max(longest + kColumnGap, kMinColumnWidth);
  // An item wider than the terminal would give 0, and the modulo below would divide by it.
  const size_t perRow = std::max<size_t>(kTerminalColumns / width, 1);
  std::string out;
  for (size_t k = 1; k <= items.size(); ++k) {
    const std::string& item = items[k - 1];
    out += item;
    if (k % perRow == 0 || k == items.size()) {
      out += "\r\n";
    } else {
      out.append(width - std::min(width, item.size()), ' ');
    }
  }
  // The last row's line break is dropped, so the text ends with an item.
  while (!out.empty() && (out.back() == '\r' || out.back() == '\n')) {
    out.pop_back();
  }
  return out;
}

}  // namespace corvane::session
