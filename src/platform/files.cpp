/*
 * Wraps the POSIX file calls so that short transfers and calls interrupted by a signal don't reach
 * the caller. Reads go on until end of file and writes until all bytes are taken, and a failure
 * comes back as text built from errno. That makes the order of calls matter: errno has to be saved
 * before any cleanup call can overwrite it.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace corvane::platform {
namespace {

std::string failure(std::string_view op, const std::string& path, int err) {
  return std::string(op) + " " + path + ": " + std::strerror(err);
}

// write may take only part of the content: if 4 of 10 bytes are taken, the loop offers the
// remaining 6.
bool writeAll(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    content.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

// Works upwards until it meets something that exists, then creates on the way back: with only "/a"
// present, "/a/b/c" makes "/a/b" first.
FileStatus MakeDirs(const std::string& path, mode_t mode) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      return {};
    }
    return std::unexpected(failure("mkdir", path, ENOTDIR));
  }
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A bare relative name has an empty parent and "/" is its own parent; both end the recursion.
  if (!parent.empty() && parent != path) {
    if (auto made = MakeDirs(parent.string(), mode); !made) {
      return made;
    }
  }
  // EEXIST is accepted because another process may create the directory between the stat and this
  // call.
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) {
    return std::unexpected(failure("mkdir", path, errno));
  }
  return {};
}

std::expected<std::optional<std::string>, std::string> ReadFileIfPresent(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      return std::nullopt;
    }
    return std::unexpected(failure("open", path, errno));
  }
  std::string content;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      // close may change errno, so the reason for the failed read is kept first.
      int err = errno;
      ::close(fd);
      return std::unexpected(failure("read", path, err));
    }
    if (n == 0) {
      break;
    }
    content.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return content;
}

std::expected<std::string, std::string> ReadWholeFile(const std::string& path) {
  auto read = ReadFileIfPresent(path);
  if (!read) {
    return std::unexpected(read.error());
  }
  if (!*read) {
    return std::unexpected(failure("open", path, ENOENT));
  }
  return std::move(**read);
}

std::expected<bool, std::string> RestrictToOwner(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return std::unexpected(failure("stat", path, errno));
  }
  const mode_t others = S_IRWXG | S_IRWXO;
  if ((st.st_mode & others) == 0) {
    return false;
  }
  // The mask 07777 drops the file type bits from st_mode: 0100644 becomes 0600.
  if (::chmod(path.c_str(), st.st_mode & 07777 & ~others) != 0) {
    return std::unexpected(failure("chmod", path, errno));
  }
  return true;
}

FileStatus WriteFileAtomic(const std::string& path, std::string_view content, mode_t mode) {
  // The temporary file sits beside the target because rename cannot cross file systems.
  std::string temp = path + ".tmp-" + std::to_string(::getpid());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) {
    return std::unexpected(failure("open", temp, errno));
  }
  // open's mode is cut by the umask and ignored for a leftover file, hence fchmod. The fsync comes
  // before the rename so the new name does not appear ahead of its data.
  bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, content) && ::fsync(fd) == 0;
  int err = errno;
  // A close can report a late write error, but it must not hide an earlier one.
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    err = ok ? errno : err;
    ::unlink(temp.c_str());
    return std::unexpected(failure("write", path, err));
  }
  return {};
}

std::expected<OutputFile, std::string> OutputFile::Create(const std::string& path, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) {
    return std::unexpected(failure("open", path, errno));
  }
  return OutputFile(fd, path);
}

// The -1 left in the source keeps its destructor from closing the descriptor this object now owns.
OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd(std::exchange(other.fd, -1)), path(std::move(other.path)) {}

OutputFile::~OutputFile() {
  if (fd >= 0) {
    ::close(fd);
  }
}

FileStatus OutputFile::Write(std::string_view bytes) {
  if (!writeAll(fd, bytes)) {
    return std::unexpected(failure("write", path, errno));
  }
  return {};
}

}  // namespace corvane::platform
