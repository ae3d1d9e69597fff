/*
 * Reads an OpenSSH client configuration into a flat list of blocks and works out from it the
 * settings of one host name. Reader goes through the lines, following Include recursively, and
 * gives a block a list of conditions, all of which a name must meet, plus its options in file
 * order. ResolveSshHost walks the blocks in that order and keeps the first value found for a
 * keyword, so the order in which blocks are appended decides precedence. Files are reached through
 * the read and glob functions of SshConfigSource; SshConfigFiles supplies the ones that use the
 * disk.
 */
#include "core/model/ssh_config.h"

#include <glob.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace corvane::model {
namespace {

constexpr std::string_view kSpace = " \t\r\f\v";
// OpenSSH's own bound on nested Includes.
constexpr int kMaxIncludeDepth = 16;
// Includes fan out: a file naming itself twice at every level would otherwise be read 2^16 times.
constexpr int kMaxFiles = 256;

// Keywords whose effect the program has no use for or handles its own way: ignoring them loses
// the user nothing, so they are not listed as skipped.
const std::set<std::string, std::less<>> kQuietKeywords = {
    "addkeystoagent",      "compression",         "connectionattempts", "connecttimeout",
    "controlmaster",       "controlpath",         "controlpersist",     "escapechar",
    "hashknownhosts",      "identitiesonly",      "ignoreunknown",      "loglevel",
    "serveralivecountmax", "serveraliveinterval", "tcpkeepalive",       "updatehostkeys",
    "usekeychain",         "visualhostkey",
};
// The conditions of a block no host gets: an empty pattern list matches nothing.
const std::vector<std::vector<std::string>> kNever{std::vector<std::string>{}};
// Keywords applied to hosts.
const std::set<std::string, std::less<>> kTakenKeywords = {"hostname", "user", "port",
                                                           "identityfile", "proxyjump"};

// ASCII only, as OpenSSH folds keywords and host names.
char lowerChar(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), lowerChar);
  return out;
}

std::string_view trim(std::string_view text) {
  const size_t start = text.find_first_not_of(kSpace);
  if (start == std::string_view::npos) {
    return {};
  }
  return text.substr(start, text.find_last_not_of(kSpace) - start + 1);
}

std::optional<int> port(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [stop, err] = std::from_chars(text.data(), end, value);
  if (text.empty() || err != std::errc() || stop != end || value < 1 || value > 65535) {
    return std::nullopt;
  }
  return value;
}

// Splits arguments as OpenSSH does: white space between words, double or single quotes around
// one, a backslash before a quote, a backslash or a space taking it literally, and an unquoted
// word that starts with "#" ending the line. Nothing for an unclosed quote.
std::optional<std::vector<std::string>> splitWords(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (true) {
    while (i < text.size() && kSpace.find(text[i]) != std::string_view::npos) {
      ++i;
    }
    // "#" counts as a comment at the start of a word only, so "a#b" stays one word.
    if (i == text.size() || text[i] == '#') {
      return words;
    }
    std::string word;
    // Holds the quote character still open, or 0 outside quotes. Quotes do not end a word: "a b"c
    // reads as the single word a bc.
    char quote = 0;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      // Checked before the quote state, so an escaped quote inside quotes does not close them. A
      // backslash before other characters stays in the word.
      if (c == '\\' && i + 1 < text.size() &&
          std::string_view("\\\"' ").find(text[i + 1]) != std::string_view::npos) {
        word += text[++i];
      } else if (quote != 0) {
        if (c == quote) {
          quote = 0;
        } else {
          word += c;
        }
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (kSpace.find(c) != std::string_view::npos) {
        break;
      } else {
        word += c;
      }
    }
    if (quote != 0) {
      return std::nullopt;
    }
    // An empty pair of quotes gives an empty word here; readable later refuses it as an option
    // value.
    words.push_back(std::move(word));
  }
}

// A keyword and its arguments: "Key value", "Key=value" and "Key = value" alike.
struct Line {
  std::string keyword;  // lower case
  std::vector<std::string> args;
};

std::optional<Line> splitLine(std::string_view text) {
  text = trim(text);
  // "Port=2222" and "Port = 2222" both end the keyword before the separator; the rest is trimmed,
  // loses one "=" and is trimmed again, leaving "2222".
  const size_t end = text.find_first_of(" \t=");
  Line line{lower(text.substr(0, end)), {}};
  std::string_view rest = end == std::string_view::npos ? "" : text.substr(end);
  rest = trim(rest);
  if (rest.starts_with('=')) {
    rest = trim(rest.substr(1));
  }
  auto words = splitWords(rest);
  if (!words) {
    return std::nullopt;
  }
  line.args = std::move(*words);
  return line;
}

// Negated patterns count as wildcards too, which keeps hostLine from listing them as aliases.
bool hasWildcard(std::string_view pattern) {
  return pattern.find_first_of("*?") != std::string_view::npos || pattern.starts_with('!');
}

// A Host line's patterns match a name when one pattern does and no negated one does.
bool matchesPatterns(const std::vector<std::string>& patterns, std::string_view name) {
  bool matched = false;
  for (std::string_view pattern : patterns) {
    if (pattern.starts_with('!')) {
      if (MatchHostPattern(pattern.substr(1), name)) {
        // A negated match is final wherever it stands: "web* !web1" refuses web1 although web*
        // matched first. A list of negated patterns alone matches no name.
        return false;
      }
    } else if (MatchHostPattern(pattern, name)) {
      matched = true;
    }
  }
  return matched;
}

bool applies(const SshConfigBlock& block, std::string_view name) {
  // With no conditions all_of is true, so options before the first Host line apply to any name;
  // the empty pattern list in kNever makes it false.
  return std::ranges::all_of(block.conditions,
                             [&](const auto& patterns) { return matchesPatterns(patterns, name); });
}

std::string joinPath(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// "~name" forms are returned unchanged.
std::string expandTilde(const std::string& path, const std::string& home) {
  if (path == "~") {
    return home;
  }
  if (path.starts_with("~/")) {
    return joinPath(home, path.substr(2));
  }
  return path;
}

// Reads one file after another into the blocks of a configuration.
class Reader {
 public:
  // Keeps references, so the source and the configuration must outlive the reader.
  Reader(const SshConfigSource& source, SshConfig& out) : source(source), out(out) {}

  // Calls itself through include. outer holds the conditions the file inherits from the place that
  // included it, and inMatch is local, so a Match in an included file does not carry over into the
  // including one.
  void ParseFile(std::string_view text, const std::string& file,
                 const std::vector<std::vector<std::string>>& outer, int depth) {
    ++files;
    // Opens a block before any line is read, so that option and include can use out.blocks.back().
    startBlock(outer, {});
    bool inMatch = false;
    std::istringstream lines{std::string(text)};
    std::string raw;
    // The number advances on blank and comment lines too, keeping it equal to the line's position
    // in the file.
    for (int number = 1; std::getline(lines, raw); ++number) {
      const std::string_view content = trim(raw);
      if (content.empty() || content.starts_with('#')) {
        continue;
      }
      const Located at{file, number, std::string(content)};
      const std::optional<Line> line = splitLine(content);
      if (!line) {
        skip(at);
        continue;
      }
      if (line->keyword == "host") {
        inMatch = false;
        hostLine(*line, at, outer);
      } else if (line->keyword == "match") {
        inMatch = true;
        skip(at);
        // Match conditions are not evaluated: the lines up to the next Host line or the end of the
        // file are recorded as skipped, and this block matches nobody.
        startBlock(outer, kNever);
      } else if (inMatch) {
        // Stands before the Include test, so files included under a Match are not read.
        skip(at);
      } else if (line->keyword == "include") {
        include(*line, at, depth);
      } else {
        option(*line, at);
      }
    }
  }

 private:
  struct Located {
    const std::string& file;
    int line;
    std::string text;
  };

  void skip(const Located& at) { out.skipped.push_back({at.file, at.line, at.text}); }

  // Conditions add up: a file included under "Host web*" that says "Host *.lan" gets a block with
  // both lists, which web1.lan meets and db.lan does not.
  void startBlock(const std::vector<std::vector<std::string>>& outer,
                  std::vector<std::vector<std::string>> own) {
    SshConfigBlock block;
    block.conditions = outer;
    std::ranges::move(own, std::back_inserter(block.conditions));
    out.blocks.push_back(std::move(block));
  }

  void hostLine(const Line& line, const Located& at,
                const std::vector<std::vector<std::string>>& outer) {
    if (line.args.empty()) {
      skip(at);
      // Without a block of its own, the options after an empty Host line would fall to the block
      // before it.
      startBlock(outer, kNever);
      return;
    }
    startBlock(outer, {line.args});
    for (const std::string& pattern : line.args) {
      // "Host web1 *.lan !db" lists web1 alone; wildcards and negations name no particular host to
      // offer.
      if (!hasWildcard(pattern)) {
        out.blocks.back().aliases.push_back(pattern);
      }
    }
  }

  void include(const Line& line, const Located& at, int depth) {
    if (line.args.empty() || depth >= kMaxIncludeDepth) {
      skip(at);
      return;
    }
    // The files apply under the Host line the Include sits under; the lines after it go on in
    // the same block.
    const std::vector<std::vector<std::string>> outer = out.blocks.back().conditions;
    // outer has to be a copy: ParseFile appends to out.blocks, and a reference into that vector
    // could dangle once it grows.
    for (const std::string& pattern : line.args) {
      std::string full = expandTilde(pattern, source.home);
      if (!full.starts_with('/')) {
        full = joinPath(joinPath(source.home, ".ssh"), full);
      }
      for (const std::string& path : source.glob ? source.glob(full) : std::vector{full}) {
        // The count covers the whole run, the top file included. At the limit the Include line is
        // recorded as skipped and its remaining files are not read.
        if (files >= kMaxFiles) {
          skip(at);
          return;
        }
        // A file that cannot be read is passed over without an entry in skipped.
        if (auto text = source.read ? source.read(path) : std::nullopt) {
          ParseFile(*text, path, outer, depth + 1);
        }
      }
    }
    // The last block now belongs to an included file, so the lines after the Include need a new
    // one under the conditions in force before it. It follows the included blocks, whose values
    // therefore win.
    startBlock(outer, {});
  }

  void option(const Line& line, const Located& at) {
    if (kQuietKeywords.contains(line.keyword)) {
      return;
    }
    // The empty check has to come before readable, which looks at the first argument.
    if (!kTakenKeywords.contains(line.keyword) || line.args.empty() || !readable(line)) {
      skip(at);
      return;
    }
    // Arguments after the first are dropped.
    out.blocks.back().options.push_back({line.keyword, line.args.front()});
  }

  // Applies the same parsers as ResolveSshHost, so a value that could not be converted there is
  // reported as skipped here instead of being stored.
  static bool readable(const Line& line) {
    const std::string& value = line.args.front();
    if (line.keyword == "port") {
      return port(value).has_value();
    }
    if (line.keyword == "proxyjump") {
      return lower(value) == "none" || ParseProxyJump(value).has_value();
    }
    return !value.empty();
  }

  const SshConfigSource& source;
  SshConfig& out;
  // Files parsed so far across all nesting levels, checked against kMaxFiles.
  int files = 0;
};

// OpenSSH's % tokens that make sense here; others stay as written.
std::string expandTokens(std::string_view text, const SshConfigHost& host,
                         const std::string& home) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A "%" at the very end has no letter after it and is kept as is.
    if (text[i] != '%' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    // Inserted text is not scanned again, so a "%" inside a user or host name is not expanded.
    switch (text[++i]) {
      case '%':
        out += '%';
        break;
      case 'h':
        out += host.hostName;
        break;
      case 'n':
        out += host.alias;
        break;
      case 'p':
        // Port 0 means the configuration set none, and the token then gives 22.
        out += std::to_string(host.port > 0 ? host.port : 22);
        break;
      case 'r':
        out += host.user;
        break;
      case 'd':
        out += home;
        break;
      default:
        out += '%';
        out += text[i];
    }
  }
  return out;
}

// The hop's host and port: "[v6]:port", "name:port", or a bare v6 address with its colons.
bool splitHostPort(std::string_view text, SshJumpHop& hop) {
  std::string_view host = text;
  std::string_view portText;
  if (text.starts_with('[')) {
    const size_t close = text.find(']');
    if (close == std::string_view::npos) {
      return false;
    }
    host = text.substr(1, close - 1);
    const std::string_view rest = text.substr(close + 1);
    // After the bracket comes nothing or a colon with a port: "[::1]" and "[::1]:22" pass,
    // "[::1]x" and "[::1]:" do not.
    if (!rest.empty() && (!rest.starts_with(':') || rest.size() == 1)) {
      return false;
    }
    portText = rest.empty() ? "" : rest.substr(1);
  } else if (const size_t colon = text.find(':');
             colon != std::string_view::npos &&
             text.find(':', colon + 1) == std::string_view::npos) {
    // Reached with exactly one colon, as in "gate:2222". Text with more, such as "fe80::1", stays
    // whole as an address.
    host = text.substr(0, colon);
    portText = text.substr(colon + 1);
    if (portText.empty()) {
      return false;
    }
  }
  if (host.empty()) {
    return false;
  }
  hop.host = host;
  // Without a port in the text, hop.port keeps the value it came with.
  if (!portText.empty()) {
    const auto number = port(portText);
    if (!number) {
      return false;
    }
    hop.port = *number;
  }
  return true;
}

}  // namespace

bool MatchHostPattern(std::string_view pattern, std::string_view name) {
  // Iterative glob with one backtrack point: linear enough for any pattern a fuzzer makes.
  size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    // A "*" in the pattern is kept out of this test so that it reaches the star branch even when
    // the name holds a literal "*".
    if (p < pattern.size() &&
        (pattern[p] == '?' || (pattern[p] != '*' && lowerChar(pattern[p]) == lowerChar(name[n])))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last star takes one more character and matching resumes behind it.
      // "a*bc" against "abbc": b matches, c fails on the second b, the star absorbs the first b,
      // and "bc" then fits.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  // Stars left over at the end match the empty rest; other leftover characters mean no match.
  while (p < pattern.size() && pattern[p] == '*') {
    ++p;
  }
  return p == pattern.size();
}

// Accepts the list as a whole or not at all. "ops@gate:2222,[::1]" gives ops on gate at 2222, then
// ::1 with no user or port; an empty value or the gap in "a,,b" fails because its host is empty.
std::optional<std::vector<SshJumpHop>> ParseProxyJump(std::string_view value) {
  std::vector<SshJumpHop> hops;
  while (true) {
    const size_t comma = value.find(',');
    std::string_view hopText = value.substr(0, comma);
    if (hopText.starts_with("ssh://")) {
      hopText.remove_prefix(6);
    }
    SshJumpHop hop;
    // The last "@" separates the user, so a user name may itself contain one.
    if (const size_t at = hopText.rfind('@'); at != std::string_view::npos) {
      hop.user = hopText.substr(0, at);
      hopText.remove_prefix(at + 1);
      if (hop.user.empty()) {
        return std::nullopt;
      }
    }
    if (!splitHostPort(hopText, hop)) {
      return std::nullopt;
    }
    hops.push_back(std::move(hop));
    if (comma == std::string_view::npos) {
      return hops;
    }
    value.remove_prefix(comma + 1);
  }
}

SshConfigSource SshConfigFiles(std::string home) {
  SshConfigSource source;
  source.home = std::move(home);
  source.read = [](const std::string& path) -> std::optional<std::string> {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      return std::nullopt;
    }
    std::ostringstream text;
    // Inserting an empty file sets the fail bit on text, not on in, so such a file reads as an
    // empty string rather than as missing.
    text << in.rdbuf();
    if (in.bad()) {
      return std::nullopt;
    }
    return std::move(text).str();
  };
  source.glob = [](const std::string& pattern) {
    std::vector<std::string> paths;
    glob_t found{};
    // A pattern that matches nothing returns a nonzero code and leaves paths empty, so its Include
    // adds no files.
    if (glob(pattern.c_str(), 0, nullptr, &found) == 0) {
      paths.assign(found.gl_pathv, found.gl_pathv + found.gl_pathc);  // sorted by glob
    }
    globfree(&found);
    return paths;
  };
  return source;
}

SshConfig ParseSshConfig(const SshConfigSource& source, std::string_view text,
                         const std::string& file) {
  SshConfig config;
  // Set even for empty text; ReadSshConfig returns a default configuration when the file cannot be
  // read.
  config.found = true;
  Reader(source, config).ParseFile(text, file, {}, 0);
  return config;
}

SshConfig ReadSshConfig(const SshConfigSource& source, const std::string& path) {
  const std::optional<std::string> text = source.read ? source.read(path) : std::nullopt;
  if (!text) {
    return {};
  }
  return ParseSshConfig(source, *text, path);
}

std::vector<std::string> SshConfigAliases(const SshConfig& config) {
  std::vector<std::string> aliases;
  std::set<std::string> seen;
  for (const SshConfigBlock& block : config.blocks) {
    for (const std::string& alias : block.aliases) {
      // An alias may fail its own block's conditions, for example "Host db" in a file included
      // under "Host web*", and is then left out. Names differing only in letter case are listed
      // once, in the first spelling.
      if (applies(block, alias) && seen.insert(lower(alias)).second) {
        aliases.push_back(alias);
      }
    }
  }
  return aliases;
}

SshConfigHost ResolveSshHost(const SshConfig& config, const std::string& name,
                             const std::string& home) {
  SshConfigHost host;
  host.alias = name;
  std::optional<std::string> hostName, user, identityFile, proxyJump;
  std::optional<int> portNumber;
  for (const SshConfigBlock& block : config.blocks) {
    if (!applies(block, name)) {
      continue;
    }
    for (const SshConfigOption& option : block.options) {
      const std::string& k = option.keyword;
      std::optional<std::string>* text = k == "hostname"       ? &hostName
                                         : k == "user"         ? &user
                                         : k == "identityfile" ? &identityFile
                                         : k == "proxyjump"    ? &proxyJump
                                                               : nullptr;
      // The first value wins: port 2222 under "Host web" stands against a later port 22 under
      // "Host *".
      if (text != nullptr && !*text) {
        *text = option.value;
      } else if (k == "port" && !portNumber) {
        portNumber = port(option.value);
      }
    }
  }
  host.hostName = name;  // what %h stands for in HostName itself
  if (hostName) {
    host.hostName = expandTokens(*hostName, host, home);
  }
  // User and port are filled in before IdentityFile is expanded because %r and %p read them from
  // host.
  host.user = user.value_or("");
  host.port = portNumber.value_or(0);
  if (identityFile) {
    // Tokens go first, so a tilde that a token brings to the front is expanded as well.
    host.identityFile = expandTilde(expandTokens(*identityFile, host, home), home);
  }
  // An earlier "none" still counts as the first value, so it shuts out a ProxyJump from a later
  // block and leaves the host without hops.
  if (proxyJump && lower(*proxyJump) != "none") {
    host.proxyJump = ParseProxyJump(*proxyJump).value_or(std::vector<SshJumpHop>{});
  }
  return host;
}

std::vector<SshConfigHost> ListSshConfigHosts(const SshConfig& config, const std::string& home) {
  std::vector<SshConfigHost> hosts;
  for (const std::string& alias : SshConfigAliases(config)) {
    hosts.push_back(ResolveSshHost(config, alias, home));
  }
  return hosts;
}

}  // namespace corvane::model
