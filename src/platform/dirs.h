#pragma once

#include <expected>
#include <optional>
#include <string>

namespace corvane::platform {

// The user's home directory: $HOME, else the password database's entry for this user.
// The error text says why neither gave one.
std::expected<std::string, std::string> HomeDir();

// Where downloads land: the user's configured download folder ($XDG_CONFIG_HOME/user-dirs.dirs,
// the file the desktop's own tools read) when one is set, else "Downloads" in the home
// directory, else "Downloads" relative to the working directory.
std::string DownloadsDir();

// The download folder as a menu names it: "~/下载" under the home directory, else the whole path.
std::string DownloadsDirLabel();

// The user's cache directory: $XDG_CACHE_HOME when it is an absolute path, else ".cache" in the
// home directory; nothing when neither can be found.
std::optional<std::string> CacheDir();

// The folder of the running program's own executable; nothing when the system cannot say.
std::optional<std::string> ExecutableDir();

}  // namespace corvane::platform
