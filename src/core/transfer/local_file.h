#pragma once

#include <memory>
#include <string>

#include "core/util/stream.h"

namespace corvane::transfer {

// A local file as a byte stream, closed with the object.
class LocalFile : public util::ByteReader, public util::ByteWriter {
 public:
  static util::Result<std::unique_ptr<LocalFile>> OpenForReading(const std::string& path);
  // Creates or truncates, read-write, permission bits 0666 before the umask.
  static util::Result<std::unique_ptr<LocalFile>> Create(const std::string& path);

  ~LocalFile() override;
  LocalFile(const LocalFile&) = delete;
  LocalFile& operator=(const LocalFile&) = delete;

  util::Result<size_t> Read(char* out, size_t capacity) override;
  util::Result<size_t> Write(std::string_view bytes) override;

 private:
  LocalFile(int fd, std::string path) : fd(fd), path(std::move(path)) {}
  int fd;
  std::string path;
};

}  // namespace corvane::transfer
