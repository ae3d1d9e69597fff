/*
 * Works out the user's home, downloads and cache directories and the directory of the running
 * program. Environment variables are asked first, then the system's records or the customary
 * places under the home directory. Nothing is created or checked for existence, so a returned path
 * may name a directory that is not there.
 */
#include "platform/dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace corvane::platform {

std::expected<std::string, std::string> HomeDir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return home;
  }
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // The system may give no size hint and answer -1; 16384 bytes are used then.
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry is not an error for getpwuid_r: it returns 0 and leaves found null, so
  // both are checked.
  if (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && *found->pw_dir != '\0') {
    return found->pw_dir;
  }
  return std::unexpected("$HOME is not defined and the user has no home directory entry");
}

namespace {

std::filesystem::path configHome(const std::string& home) {
  // A relative value is ignored, as the XDG base directory rules ask.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
    return config;
  }
  return std::filesystem::path(home) / ".config";
}

// The value of XDG_DOWNLOAD_DIR: "$HOME/..." or an absolute path, in double quotes.
std::string configuredDownloads(const std::string& home) {
  std::ifstream in(configHome(home) / "user-dirs.dirs");
  constexpr std::string_view key = "XDG_DOWNLOAD_DIR=\"";
  for (std::string line; std::getline(in, line);) {
    // The key ends in a quote itself, so the length check keeps a line that stops right after it
    // from passing as closed.
    if (!line.starts_with(key) || line.size() < key.size() + 1 || line.back() != '"') {
      continue;
    }
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    // With home "/home/me", "$HOME/Files" becomes "/home/me/Files". The first well-formed line
    // decides; if its value is neither of this kind nor absolute, the empty result sends the
    // caller to the default.
    if (value.starts_with("$HOME")) {
      return home + value.substr(5);
    }
    return value.starts_with("/") ? value : std::string();
  }
  return {};
}

}  // namespace

std::string DownloadsDir() {
  auto home = HomeDir();
  if (!home || home->empty()) {
    // Without a home directory the answer is a relative path, which depends on the working
    // directory.
    return "Downloads";
  }
  std::string configured = configuredDownloads(*home);
  return configured.empty() ? (std::filesystem::path(*home) / "Downloads").string() : configured;
}

std::string DownloadsDirLabel() {
  const std::filesystem::path dir = DownloadsDir();
  auto home = HomeDir();
  if (!home || home->empty()) {
    return dir.string();
  }
  // Compares the paths as text, without following links. Under "/home/me", "/home/me/Files" is
  // shown as "~/Files", while "/srv/x" comes out as "../../srv/x" and is therefore shown in full.
  const std::filesystem::path relative = dir.lexically_relative(*home);
  if (relative.empty() || relative.native().starts_with("..")) {
    return dir.string();
  }
  return relative == "." ? "~" : "~/" + relative.string();
}

std::optional<std::string> CacheDir() {
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && *cache == '/') {
    return cache;
  }
  auto home = HomeDir();
  if (!home || home->empty()) {
    return std::nullopt;
  }
  return (std::filesystem::path(*home) / ".cache").string();
}

std::optional<std::string> ExecutableDir() {
  std::error_code ec;
  // On Linux this link names the running program's file, however it was started; the error code
  // form keeps a failure from throwing.
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) {
    return std::nullopt;
  }
  return exe.parent_path().string();
}

}  // namespace corvane::platform
