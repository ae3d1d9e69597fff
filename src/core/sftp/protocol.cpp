/*
 * Encodes SFTP requests and decodes replies, with numbers in big-endian order. PacketWriter
 * appends fields behind a reserved length that Finish fills in. Received bytes pass through
 * Framer, then ParseReply, then the parser that fits the reply's type. The parsers read through
 * PacketReader, whose failure flag never clears, so they can read several fields and test Ok()
 * once.
 */
#include "core/sftp/protocol.h"

#include <sys/stat.h>

namespace corvane::sftp::protocol {

// The type bits count only when the server sent permissions, so false can also mean that the type
// is unknown.
bool FileAttrs::IsDir() const {
  return (flags & kAttrPermissions) != 0 && S_ISDIR(permissions);
}

bool FileAttrs::IsSymlink() const {
  return (flags & kAttrPermissions) != 0 && S_ISLNK(permissions);
}

// Reserves the four length bytes, whose value is known only in Finish.
PacketWriter::PacketWriter(uint8_t type) : buf(4, '\0') {
  U8(type);
}

PacketWriter& PacketWriter::U8(uint8_t v) {
  buf.push_back(static_cast<char>(v));
  return *this;
}

PacketWriter& PacketWriter::U32(uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    buf.push_back(static_cast<char>((v >> shift) & 0xff));
  }
  return *this;
}

PacketWriter& PacketWriter::U64(uint64_t v) {
  U32(static_cast<uint32_t>(v >> 32));
  return U32(static_cast<uint32_t>(v));
}

PacketWriter& PacketWriter::String(std::string_view s) {
  U32(static_cast<uint32_t>(s.size()));
  buf.append(s);
  return *this;
}

PacketWriter& PacketWriter::Attrs(const FileAttrs& a) {
  // No extended pairs are written, so the flag must go too, or the receiver would look for a count
  // that is not there.
  uint32_t flags = a.flags & ~kAttrExtended;
  U32(flags);
  if (flags & kAttrSize) {
    U64(a.size);
  }
  if (flags & kAttrUidGid) {
    U32(a.uid).U32(a.gid);
  }
  if (flags & kAttrPermissions) {
    U32(a.permissions);
  }
  if (flags & kAttrTimes) {
    U32(a.atime).U32(a.mtime);
  }
  return *this;
}

std::string PacketWriter::Finish() {
  // The length leaves out its own four bytes: a type and one U32 make 5. The buffer is then moved
  // out, so Finish is the writer's last call.
  uint32_t length = static_cast<uint32_t>(buf.size() - 4);
  for (int i = 0; i < 4; ++i) {
    buf[static_cast<size_t>(i)] = static_cast<char>((length >> (24 - 8 * i)) & 0xff);
  }
  return std::move(buf);
}

bool PacketReader::take(size_t n) {
  // pos never exceeds the size, so the subtraction cannot wrap, whereas pos + n could for a huge
  // n.
  if (!ok || data.size() - pos < n) {
    ok = false;
    return false;
  }
  return true;
}

uint8_t PacketReader::U8() {
  if (!take(1)) {
    return 0;
  }
  return static_cast<uint8_t>(data[pos++]);
}

uint32_t PacketReader::U32() {
  if (!take(4)) {
    return 0;
  }
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    // The cast to unsigned keeps bytes above 0x7f from being sign-extended over the higher bits.
    v = (v << 8) | static_cast<uint8_t>(data[pos++]);
  }
  return v;
}

uint64_t PacketReader::U64() {
  // Read in its own statement, because the order of two U32 calls within one expression is not
  // fixed.
  uint64_t high = U32();
  return (high << 32) | U32();
}

// The view borrows the packet's bytes and is valid only while they live; String makes a copy.
std::string_view PacketReader::StringView() {
  uint32_t length = U32();
  if (!take(length)) {
    return {};
  }
  std::string_view s = data.substr(pos, length);
  pos += length;
  return s;
}

std::string PacketReader::String() {
  return std::string(StringView());
}

FileAttrs PacketReader::Attrs() {
  FileAttrs a;
  a.flags = U32();
  if (a.flags & kAttrSize) {
    a.size = U64();
  }
  if (a.flags & kAttrUidGid) {
    a.uid = U32();
    a.gid = U32();
  }
  if (a.flags & kAttrPermissions) {
    a.permissions = U32();
  }
  if (a.flags & kAttrTimes) {
    a.atime = U32();
    a.mtime = U32();
  }
  if (a.flags & kAttrExtended) {
    uint32_t count = U32();
    // Pairs are skipped to reach whatever follows. Testing `ok` ends the loop early when the count
    // is larger than the data.
    for (uint32_t i = 0; i < count && ok; ++i) {
      StringView();
      StringView();
    }
  }
  return a;
}

std::optional<std::string> Framer::Next(bool& broken) {
  broken = false;
  size_t available = pending.size() - head;
  if (available < 4) {
    return std::nullopt;
  }
  PacketReader lengthReader(std::string_view(pending).substr(head, 4));
  uint32_t length = lengthReader.U32();
  // Checked before waiting for the payload, so an impossible length is not waited for. Nothing is
  // consumed, so later calls report broken again.
  if (length < 1 || length > kMaxPacket) {
    broken = true;
    return std::nullopt;
  }
  if (available - 4 < length) {
    return std::nullopt;
  }
  std::string payload = pending.substr(head + 4, length);
  head += 4 + length;
  // Erasing only once over half the buffer is consumed saves moving the remaining bytes for every
  // packet.
  if (head > pending.size() / 2) {
    pending.erase(0, head);
    head = 0;
  }
  return payload;
}

std::optional<Reply> ParseReply(std::string_view payload) {
  PacketReader r(payload);
  Reply reply;
  reply.type = r.U8();
  reply.id = r.U32();
  if (!r.Ok()) {
    return std::nullopt;
  }
  // Skips the type byte and four id bytes, which the check above has shown to be present.
  reply.body = std::string(payload.substr(5));
  return reply;
}

std::optional<StatusReply> ParseStatus(std::string_view body) {
  PacketReader r(body);
  StatusReply status;
  status.code = r.U32();
  if (!r.Ok()) {
    return std::nullopt;
  }
  // The message and language tag are optional in practice; a short packet still has a code.
  PacketReader rest = r;
  std::string message = rest.String();
  if (rest.Ok()) {
    status.message = std::move(message);
  }
  return status;
}

std::optional<std::string> ParseHandle(std::string_view body) {
  PacketReader r(body);
  std::string handle = r.String();
  // An empty handle or one over 256 bytes counts as malformed.
  if (!r.Ok() || handle.empty() || handle.size() > 256) {
    return std::nullopt;
  }
  return handle;
}

std::optional<std::string> ParseData(std::string_view body) {
  PacketReader r(body);
  std::string data = r.String();
  if (!r.Ok()) {
    return std::nullopt;
  }
  return data;
}

std::optional<FileAttrs> ParseAttrs(std::string_view body) {
  PacketReader r(body);
  FileAttrs attrs = r.Attrs();
  if (!r.Ok()) {
    return std::nullopt;
  }
  return attrs;
}

std::optional<std::vector<NameEntry>> ParseName(std::string_view body, bool listing) {
  PacketReader r(body);
  uint32_t count = r.U32();
  std::vector<NameEntry> entries;
  // The count comes from the server, so no space is reserved for it; a false count ends at the
  // first entry that cannot be read.
  for (uint32_t i = 0; i < count; ++i) {
    NameEntry entry;
    entry.filename = r.String();
    entry.longname = r.String();
    entry.attrs = r.Attrs();
    if (!r.Ok()) {
      return std::nullopt;
    }
    bool unsafe = entry.filename.empty() || entry.filename.find('/') != std::string::npos;
    if (!listing || !unsafe) {
      entries.push_back(std::move(entry));
    }
  }
  // Catches a body too short for the count itself, where the loop never runs.
  if (!r.Ok()) {
    return std::nullopt;
  }
  return entries;
}

std::optional<std::vector<Extension>> ParseExtensions(std::string_view body) {
  PacketReader r(body);
  std::vector<Extension> extensions;
  // An empty body gives an empty list, while a cut-off pair fails the whole parse.
  while (r.Ok() && !r.AtEnd()) {
    Extension e;
    e.name = r.String();
    e.data = r.String();
    if (r.Ok()) {
      extensions.push_back(std::move(e));
    }
  }
  if (!r.Ok()) {
    return std::nullopt;
  }
  return extensions;
}

// Zeros are passed on as they are; File then falls back to its default chunk size.
std::optional<Limits> ParseLimits(std::string_view body) {
  PacketReader r(body);
  Limits limits;
  limits.maxPacket = r.U64();
  limits.maxRead = r.U64();
  limits.maxWrite = r.U64();
  limits.maxOpenHandles = r.U64();
  if (!r.Ok()) {
    return std::nullopt;
  }
  return limits;
}

}  // namespace corvane::sftp::protocol
