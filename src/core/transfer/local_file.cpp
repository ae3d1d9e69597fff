/*
 * Wraps a POSIX file descriptor as a byte reader and writer. The three named openers differ only
 * in the flags they pass to open, SetRange then places the stream and limits how much Read hands
 * out, and the destructor closes the descriptor. Errors carry the failed call, the path and the
 * system's message.
 */
#include "core/transfer/local_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace corvane::transfer {
namespace {

util::Error systemError(std::string_view op, const std::string& path, int err) {
  // EEXIST gets a kind of its own so that callers can tell a taken name from other failures.
  return util::Error(std::string(op) + " " + path + ": " + std::strerror(err),
                     err == EEXIST ? util::ErrorKind::AlreadyExists : util::ErrorKind::Generic);
}

}  // namespace

util::Result<std::unique_ptr<LocalFile>> LocalFile::open(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) {
    return std::unexpected(systemError("open", path, errno));
  }
  return std::unique_ptr<LocalFile>(new LocalFile(fd, path));
}

util::Result<std::unique_ptr<LocalFile>> LocalFile::OpenForReading(const std::string& path) {
  return open(path, O_RDONLY);
}

util::Result<std::unique_ptr<LocalFile>> LocalFile::CreateNew(const std::string& path) {
  return open(path, O_WRONLY | O_CREAT | O_EXCL);
}

util::Result<std::unique_ptr<LocalFile>> LocalFile::OpenForWriting(const std::string& path) {
  return open(path, O_WRONLY);
}

LocalFile::~LocalFile() {
  ::close(fd);
}

util::Status LocalFile::SetRange(std::uint64_t offset, std::uint64_t length) {
  // A pipe cannot seek, and needs not to from its start.
  if (offset > 0 && ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
    return std::unexpected(systemError("lseek", path, errno));
  }
  // Only reads are counted down; writes start at the offset but are not limited by `length`.
  readLeft = length;
  return {};
}

util::Result<std::uint64_t> LocalFile::Size() const {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    return std::unexpected(systemError("fstat", path, errno));
  }
  return S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
}

util::Result<size_t> LocalFile::Read(char* out, size_t capacity) {
  // Reaching the limit looks like the end of the file: with 100000 bytes left and a 65536-byte
  // buffer, the calls can return 65536, then 34464, then 0.
  capacity = static_cast<size_t>(std::min<std::uint64_t>(capacity, readLeft));
  if (capacity == 0) {
    return 0;
  }
  for (;;) {
    ssize_t n = ::read(fd, out, capacity);
    if (n >= 0) {
      readLeft -= static_cast<std::uint64_t>(n);
      return static_cast<size_t>(n);
    }
    if (errno != EINTR) {
      return std::unexpected(systemError("read", path, errno));
    }
  }
}

// Loops until all bytes are written or a call fails, since write may accept just a part. A result
// of 0 sets no errno, so EIO is reported for it instead of retrying forever.
util::Result<size_t> LocalFile::Write(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return std::unexpected(systemError("write", path, n < 0 ? errno : EIO));
    }
    done += static_cast<size_t>(n);
  }
  return done;
}

}  // namespace corvane::transfer
