#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/util/stream.h"

namespace corvane::transfer {

// A local file as a byte stream, closed with the object.
class LocalFile : public util::ByteReader, public util::ByteWriter {
 public:
  static util::Result<std::unique_ptr<LocalFile>> OpenForReading(const std::string& path);
  // A new file, never an existing one; permission bits 0666 before the umask.
  static util::Result<std::unique_ptr<LocalFile>> CreateNew(const std::string& path);
  // An existing file, written where Seek puts it, nothing truncated.
  static util::Result<std::unique_ptr<LocalFile>> OpenForWriting(const std::string& path);

  ~LocalFile() override;
  LocalFile(const LocalFile&) = delete;
  LocalFile& operator=(const LocalFile&) = delete;

  // Confines the stream to the bytes from `offset` on: reads end after `length` bytes (or at the
  // end of the file), writes start there.
  util::Status SetRange(std::uint64_t offset, std::uint64_t length);
  // The size now, for a regular file; 0 for a pipe and the like.
  util::Result<std::uint64_t> Size() const;

  util::Result<size_t> Read(char* out, size_t capacity) override;
  util::Result<size_t> Write(std::string_view bytes) override;

 private:
  LocalFile(int fd, std::string path) : fd(fd), path(std::move(path)) {}
  static util::Result<std::unique_ptr<LocalFile>> open(const std::string& path, int flags);
  int fd;
  std::string path;
  std::uint64_t readLeft = UINT64_MAX;
};

}  // namespace corvane::transfer
