#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// SFTP version 3 on the wire: packet building and bounds-checked parsing. Everything a server
// sends is untrusted: every length is checked against the bytes that are really there. This file
// depends on nothing else of ours, so the fuzzer can build it on its own.
namespace corvane::sftp::protocol {

inline constexpr uint32_t kVersion = 3;
// Larger packets are refused: OpenSSH's server never sends more than 256 KiB.
inline constexpr uint32_t kMaxPacket = (256 << 10) + 1024;

enum Type : uint8_t {
  Init = 1,
  Version = 2,
  Open = 3,
  Close = 4,
  Read = 5,
  Write = 6,
  Lstat = 7,
  Fstat = 8,
  Setstat = 9,
  Opendir = 11,
  Readdir = 12,
  Remove = 13,
  Mkdir = 14,
  Rmdir = 15,
  Realpath = 16,
  Stat = 17,
  Rename = 18,
  Status = 101,
  Handle = 102,
  Data = 103,
  Name = 104,
  Attrs = 105,
  Extended = 200,
  ExtendedReply = 201,
};

enum StatusCode : uint32_t {
  Ok = 0,
  Eof = 1,
  NoSuchFile = 2,
  PermissionDenied = 3,
  Failure = 4,
  BadMessage = 5,
  NoConnection = 6,
  ConnectionLost = 7,
  OpUnsupported = 8,
};

// Open flags.
inline constexpr uint32_t kRead = 0x01;
inline constexpr uint32_t kWrite = 0x02;
inline constexpr uint32_t kCreate = 0x08;
inline constexpr uint32_t kTruncate = 0x10;
inline constexpr uint32_t kExclusive = 0x20;

// Attribute flags.
inline constexpr uint32_t kAttrSize = 0x01;
inline constexpr uint32_t kAttrUidGid = 0x02;
inline constexpr uint32_t kAttrPermissions = 0x04;
inline constexpr uint32_t kAttrTimes = 0x08;
inline constexpr uint32_t kAttrExtended = 0x80000000;

struct FileAttrs {
  uint32_t flags = 0;
  uint64_t size = 0;
  uint32_t uid = 0;
  uint32_t gid = 0;
  uint32_t permissions = 0;  // POSIX st_mode: type bits and permission bits
  uint32_t atime = 0;
  uint32_t mtime = 0;

  bool IsDir() const;
  bool IsSymlink() const;
};

struct NameEntry {
  std::string filename;
  std::string longname;
  FileAttrs attrs;
};

struct StatusReply {
  uint32_t code = 0;
  std::string message;
};

// Builds one packet: length, type, then the fields in order.
class PacketWriter {
 public:
  explicit PacketWriter(uint8_t type);
  PacketWriter& U8(uint8_t v);
  PacketWriter& U32(uint32_t v);
  PacketWriter& U64(uint64_t v);
  PacketWriter& String(std::string_view s);
  PacketWriter& Attrs(const FileAttrs& a);
  // The finished packet with its length prefix filled in.
  std::string Finish();

 private:
  std::string buf;
};

// Reads fields from one packet body. After any read past the end, Ok() is false and every
// later read yields zero or empty values.
class PacketReader {
 public:
  explicit PacketReader(std::string_view body) : data(body) {}
  uint8_t U8();
  uint32_t U32();
  uint64_t U64();
  std::string String();
  std::string_view StringView();
  FileAttrs Attrs();
  bool Ok() const { return ok; }
  bool AtEnd() const { return pos == data.size(); }

 private:
  bool take(size_t n);
  std::string_view data;
  size_t pos = 0;
  bool ok = true;
};

// One reply split into type, request id and the rest.
struct Reply {
  uint8_t type = 0;
  uint32_t id = 0;
  std::string body;
};

// Splits complete packets off the front of a byte stream.
class Framer {
 public:
  void Append(std::string_view bytes) { pending.append(bytes); }
  // A complete packet's payload (type onwards), nothing while incomplete, or an error when the
  // stream can no longer be framed (a length over kMaxPacket or under one byte).
  std::optional<std::string> Next(bool& broken);

 private:
  std::string pending;
  size_t head = 0;
};

// Parses a payload (type onwards) into type, id and body. VERSION has no id: its version
// number lands in `id`.
std::optional<Reply> ParseReply(std::string_view payload);

std::optional<StatusReply> ParseStatus(std::string_view body);
std::optional<std::string> ParseHandle(std::string_view body);
std::optional<std::string> ParseData(std::string_view body);
std::optional<FileAttrs> ParseAttrs(std::string_view body);
// NAME replies. For a directory listing, entries whose name is empty or contains "/" are
// dropped: a server must not be able to make a listing point outside the directory listed.
// REALPATH answers with a whole path, so it parses with `listing` false.
std::optional<std::vector<NameEntry>> ParseName(std::string_view body, bool listing);

struct Extension {
  std::string name;
  std::string data;
};
// VERSION body after the version number.
std::optional<std::vector<Extension>> ParseExtensions(std::string_view body);

struct Limits {
  uint64_t maxPacket = 0;
  uint64_t maxRead = 0;
  uint64_t maxWrite = 0;
  uint64_t maxOpenHandles = 0;
};
std::optional<Limits> ParseLimits(std::string_view body);

}  // namespace corvane::sftp::protocol
