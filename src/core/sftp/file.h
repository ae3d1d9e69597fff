#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "core/sftp/session.h"
#include "core/util/stream.h"

namespace corvane::sftp {

// An open remote file. Reads run ahead and writes run behind, many requests at once, so one
// transfer keeps the link busy instead of waiting a round trip per chunk. A write error may
// therefore surface on a later Write, on Flush or on Close. One thread at a time.
class File : public util::ByteReader, public util::ByteWriter {
 public:
  File(std::shared_ptr<Session> session, std::string handle);
  ~File() override;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Confines the stream to the bytes from `offset` on: reads start there and end after `length`
  // bytes (or at the end of the file), writes start there. Before the first Read or Write only.
  void SetRange(uint64_t offset, uint64_t length);

  util::Result<size_t> Read(char* out, size_t capacity) override;
  util::Result<size_t> Write(std::string_view bytes) override;

  // Waits until every write so far is acknowledged; the first failure is the result.
  util::Status Flush() override;
  // Flushes, then asks the server to put the data on disk (when it offers fsync@openssh.com).
  util::Status Sync();
  // Flushes and closes the handle; the first failure is the result.
  util::Status Close();

 private:
  struct ReadAhead {
    uint64_t offset;
    uint32_t length;
    Session::Pending reply;
  };

  void fillReadAhead();
  util::Status takeRead();
  util::Status collectOneWrite();

  std::shared_ptr<Session> session;
  std::string handle;
  bool closed = false;
  uint32_t readChunk;
  uint32_t writeChunk;

  std::deque<ReadAhead> reads;
  uint64_t nextReadOffset = 0;
  uint64_t readEnd = UINT64_MAX;
  bool atEnd = false;
  std::optional<util::Error> readError;  // a failed read leaves a gap, so reading stops there
  std::string ready;
  size_t readyPos = 0;

  std::deque<Session::Pending> writes;
  uint64_t writeOffset = 0;
  std::optional<util::Error> writeError;
};

}  // namespace corvane::sftp
