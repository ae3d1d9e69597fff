#pragma once

#include <sys/types.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace corvane::platform {

// Error texts name the operation, the path and the system's reason: "mkdir /x: Permission denied".
using FileStatus = std::expected<void, std::string>;

// Creates `path` and every missing ancestor with `mode` (before the umask). Existing directories
// keep their mode; an existing non-directory is an error.
FileStatus MakeDirs(const std::string& path, mode_t mode);

std::expected<std::string, std::string> ReadWholeFile(const std::string& path);
// The same, with nothing when no file is there (nor can be: a parent is not a directory); any
// other failure is an error.
std::expected<std::optional<std::string>, std::string> ReadFileIfPresent(const std::string& path);

// Takes group and other access away from a file; true when it had any.
std::expected<bool, std::string> RestrictToOwner(const std::string& path);

// Replaces the file's content all at once: a crash leaves either the old or the new content,
// never a torn file. The file ends up with exactly `mode`.
FileStatus WriteFileAtomic(const std::string& path, std::string_view content, mode_t mode);

// A file written from its start and added to as it goes, as a log is: created with `mode` (before
// the umask) or emptied when it exists. Closed when destroyed.
class OutputFile {
 public:
  static std::expected<OutputFile, std::string> Create(const std::string& path, mode_t mode);
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;
  OutputFile(const OutputFile&) = delete;
  ~OutputFile();

  FileStatus Write(std::string_view bytes);

 private:
  OutputFile(int fd, std::string path) : fd(fd), path(std::move(path)) {}
  int fd;
  std::string path;
};

}  // namespace corvane::platform
