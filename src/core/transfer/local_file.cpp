#include "core/transfer/local_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvane::transfer {
namespace {

util::Error systemError(std::string_view op, const std::string& path, int err) {
  return util::Error(std::string(op) + " " + path + ": " + std::strerror(err));
}

}  // namespace

util::Result<std::unique_ptr<LocalFile>> LocalFile::OpenForReading(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return std::unexpected(systemError("open", path, errno));
  }
  return std::unique_ptr<LocalFile>(new LocalFile(fd, path));
}

util::Result<std::unique_ptr<LocalFile>> LocalFile::Create(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    return std::unexpected(systemError("open", path, errno));
  }
  return std::unique_ptr<LocalFile>(new LocalFile(fd, path));
}

LocalFile::~LocalFile() {
  ::close(fd);
}

util::Result<size_t> LocalFile::Read(char* out, size_t capacity) {
  for (;;) {
    ssize_t n = ::read(fd, out, capacity);
    if (n >= 0) {
      return static_cast<size_t>(n);
    }
    if (errno != EINTR) {
      return std::unexpected(systemError("read", path, errno));
    }
  }
}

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
