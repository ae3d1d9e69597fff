/*
 * Streams one remote file over an SFTP session, with several requests in flight in each direction.
 * Read tops up a queue of requests, waits for the oldest reply and hands out its bytes from
 * `ready`; Write queues chunks and collects the oldest replies once too many are waiting. Replies
 * are taken in the order of sending, so the bytes need no reordering. The first error on each side
 * is kept and returned by later calls as well.
 */
#include "core/sftp/file.h"

#include <algorithm>
#include <cstring>

namespace corvane::sftp {
namespace {

using namespace protocol;

constexpr uint32_t kDefaultChunk = 32 << 10;  // every server accepts this much
// 261120 bytes of data leave 2048 bytes of kMaxPacket (263168) for the packet's other fields.
constexpr uint32_t kLargestChunk = 255 << 10;
constexpr size_t kReadsInFlight = 16;  // with 256 KiB chunks: the connection's 4 MiB window
constexpr size_t kWritesInFlight = 32;

// A limit of 0 gives the 32 KiB default; otherwise the smallest value wins, so a limit of 261120
// with 65536 preferred gives 65536.
uint32_t chunkSize(uint64_t serverLimit, uint32_t preferred) {
  if (serverLimit == 0) {
    return kDefaultChunk;
  }
  return static_cast<uint32_t>(std::min<uint64_t>({serverLimit, preferred, kLargestChunk}));
}

}  // namespace

// The limits are read through this->session because the parameter has been moved from by then;
// session must stay declared before the chunk sizes.
File::File(std::shared_ptr<Session> session, std::string handle)
    : session(std::move(session)),
      handle(std::move(handle)),
      readChunk(chunkSize(this->session->Limits().maxRead, kLargestChunk)),
      writeChunk(chunkSize(this->session->Limits().maxWrite, 64 << 10)) {}

// The result is dropped here, so a caller who must know of failed writes calls Flush or Close
// first.
File::~File() {
  (void)Close();
}

void File::SetRange(uint64_t offset, uint64_t length) {
  nextReadOffset = offset;
  writeOffset = offset;
  // Saturates instead of wrapping round when offset plus length exceeds 64 bits.
  readEnd = length > UINT64_MAX - offset ? UINT64_MAX : offset + length;
}

void File::fillReadAhead() {
  while (!atEnd && reads.size() < kReadsInFlight && nextReadOffset < readEnd) {
    uint64_t offset = nextReadOffset;
    // The last request is cut at readEnd: a range of 70000 with 32768-byte chunks asks for 32768,
    // 32768 and 4464.
    auto length = static_cast<uint32_t>(std::min<uint64_t>(readChunk, readEnd - offset));
    auto reply = session->Send(protocol::Read,
                               [&](PacketWriter& w) { w.String(handle).U64(offset).U32(length); });
    reads.push_back({offset, length, std::move(reply)});
    nextReadOffset += length;
  }
}

// Waits for the oldest read and makes its bytes ready. A short answer means the rest of that
// range is still to come, so the requests behind it are dropped and reading restarts there.
util::Status File::takeRead() {
  ReadAhead next = std::move(reads.front());
  reads.pop_front();
  auto reply = next.reply.get();
  if (!reply) {
    return std::unexpected(reply.error());
  }
  if (reply->type == protocol::Status) {
    auto status = ParseStatus(reply->body);
    if (status && status->code == Eof) {
      atEnd = true;
      reads.clear();
      return {};
    }
    return std::unexpected(status ? StatusError(*status)
                                  : util::Error("sftp: malformed status reply"));
  }
  auto data = reply->type == protocol::Data ? ParseData(reply->body) : std::nullopt;
  if (!data || data->size() > next.length) {
    return util::Fail("sftp: malformed data reply");
  }
  if (data->size() < next.length) {
    reads.clear();
    // A read at 65536 that brings only 1000 bytes restarts at 66536.
    nextReadOffset = next.offset + data->size();
    // Without this, an empty answer would make Read ask for the same offset forever.
    if (data->empty()) {
      atEnd = true;
    }
  }
  ready = std::move(*data);
  readyPos = 0;
  return {};
}

util::Result<size_t> File::Read(char* out, size_t capacity) {
  if (closed) {
    return util::Fail("sftp: file already closed");
  }
  // Loops because a reply may bring no bytes. An error is met only after all earlier bytes were
  // handed out.
  while (readyPos == ready.size() && !readError) {
    fillReadAhead();
    if (reads.empty()) {
      return 0;
    }
    if (auto ok = takeRead(); !ok) {
      readError = ok.error();
      reads.clear();
    }
  }
  if (readError) {
    return std::unexpected(*readError);
  }
  size_t n = std::min(capacity, ready.size() - readyPos);
  std::memcpy(out, ready.data() + readyPos, n);
  readyPos += n;
  return n;
}

// Needs a non-empty queue. A failure goes into writeError, not into the result, and later failures
// do not replace it.
util::Status File::collectOneWrite() {
  auto reply = writes.front().get();
  writes.pop_front();
  if (auto ok = ExpectOk(reply); !ok && !writeError) {
    writeError = ok.error();
  }
  return {};
}

util::Result<size_t> File::Write(std::string_view bytes) {
  if (closed) {
    return util::Fail("sftp: file already closed");
  }
  for (size_t at = 0; at < bytes.size() && !writeError; at += writeChunk) {
    std::string_view chunk = bytes.substr(at, writeChunk);
    uint64_t offset = writeOffset;
    writes.push_back(session->Send(
        protocol::Write, [&](PacketWriter& w) { w.String(handle).U64(offset).String(chunk); }));
    writeOffset += chunk.size();
    while (writes.size() > kWritesInFlight) {
      collectOneWrite();
    }
  }
  if (writeError) {
    return std::unexpected(*writeError);
  }
  // The count is of bytes queued; up to 32 chunks may still be unanswered.
  return bytes.size();
}

util::Status File::Flush() {
  while (!writes.empty()) {
    collectOneWrite();
  }
  if (writeError) {
    return std::unexpected(*writeError);
  }
  return {};
}

util::Status File::Sync() {
  if (auto flushed = Flush(); !flushed) {
    return flushed;
  }
  if (!session->HasExtension("fsync@openssh.com")) {
    return {};
  }
  return ExpectOk(
      session->SendExtended("fsync@openssh.com", [&](PacketWriter& w) { w.String(handle); }).get());
}

util::Status File::Close() {
  if (closed) {
    return {};
  }
  // Set first, so the destructor does nothing after an explicit Close; Flush does not test it and
  // still runs.
  closed = true;
  util::Status flushed = Flush();
  reads.clear();
  // The handle is released even when the flush failed, but only after every write was answered.
  util::Status released =
      ExpectOk(session->Call(protocol::Close, [&](PacketWriter& w) { w.String(handle); }));
  return !flushed ? flushed : released;
}

}  // namespace corvane::sftp
