/*
 * Reads, examines and writes a whole file for the editor, on the local disk or through the SFTP
 * client as the session's kind decides. A file that should not be read gives a successful result
 * holding a refusal and the stamp; an error means that examining or reading failed. Local and
 * remote attributes are brought to one stamp form, so a stamp from reading can be compared with
 * one taken later.
 */
#include "session/editor_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/sftp/format_size.h"

namespace corvane::session {
namespace {

// A file descriptor closed when it goes out of scope.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) {
      ::close(fd);
    }
  }
};

util::Error localError(const std::string& path, int err) {
  return util::Error("读取本地文件失败: " + path + ": " + std::strerror(err));
}

FileStamp stampOf(const struct stat& st) {
  // Reading and later checks share this conversion, so rounding to the clock's resolution cannot
  // make an unchanged file look changed.
  const auto since =
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
  return {.size = st.st_size,
          .modTime = util::TimePoint(std::chrono::duration_cast<util::TimePoint::duration>(since))};
}

FileStamp stampOf(const sftp::FileInfo& info) {
  return {.size = info.Size, .modTime = info.ModTime};
}

util::Status readAll(int fd, const std::string& path, std::string& content) {
  char chunk[64 << 10];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    // A signal arrived before any data was read; nothing is lost by trying again.
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return std::unexpected(localError(path, errno));
    }
    // Reading goes on to the end of the file, not to the size examined before, so a file that grew
    // meanwhile is longer than its stamp says.
    if (n == 0) {
      return {};
    }
    content.append(chunk, static_cast<size_t>(n));
  }
}

// Opened without waiting (a pipe with no writer would hold the open for ever) and examined
// through the same descriptor, so what is read is what was examined.
util::Result<ReadOutcome> readLocal(const std::string& path, bool largeAgreed) {
  Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (file.fd < 0) {
    return std::unexpected(localError(path, errno));
  }
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) {
    return std::unexpected(localError(path, errno));
  }
  ReadOutcome out;
  out.stamp = stampOf(st);
  // The kind is tested before the size, since a device or pipe has no meaningful size. Exactly
  // 52428800 bytes are read without asking; one byte more needs consent.
  if (!S_ISREG(st.st_mode)) {
    out.refusal = ReadRefusal::NotRegularFile;
  } else if (st.st_size > kLargeLocalFile && !largeAgreed) {
    out.refusal = ReadRefusal::NeedsConsent;
  } else if (auto read = readAll(file.fd, path, out.content); !read) {
    return std::unexpected(read.error());
  }
  return out;
}

// The copied pointer keeps the client alive through a slow request, even if the session drops it
// meanwhile, and the session's lock is not held for that time.
std::shared_ptr<sftp::Client> clientOf(const TerminalSession& s) {
  std::lock_guard lock(s.mu);
  return s.SFTPClient;
}

util::Result<ReadOutcome> readRemote(sftp::Client& client, const std::string& path) {
  auto info = client.Stat(path);
  if (!info) {
    return util::Fail("读取远程文件失败", info.error());
  }
  ReadOutcome out;
  out.stamp = stampOf(*info);
  if (info->IsDir || !info->IsRegular) {
    out.refusal = ReadRefusal::NotRegularFile;
    return out;
  }
  if (info->Size > kRemoteEditLimit) {
    out.refusal = ReadRefusal::OverLimit;
    return out;
  }
  // The limit is passed again because the file may have grown since it was examined.
  auto content = client.ReadFile(path, kRemoteEditLimit);
  if (!content) {
    return std::unexpected(content.error());
  }
  out.content = std::move(*content);
  return out;
}

}  // namespace

util::Result<ReadOutcome> ReadForEditing(const TerminalSession& s, const std::string& path,
                                         bool largeAgreed) {
  if (s.isLocal()) {
    return readLocal(path, largeAgreed);
  }
  auto client = clientOf(s);
  if (!client) {
    return util::Fail("SFTP 文件通道未连接");
  }
  // The user's consent is not passed on: it lifts the local threshold only, never the remote
  // limit.
  return readRemote(*client, path);
}

util::Result<FileStamp> StampOf(const TerminalSession& s, const std::string& path) {
  if (s.isLocal()) {
    struct stat st {};
    // Follows links, as the open in readLocal does, so both stamps describe the target and not the
    // link.
    if (::stat(path.c_str(), &st) != 0) {
      return std::unexpected(localError(path, errno));
    }
    return stampOf(st);
  }
  auto client = clientOf(s);
  if (!client) {
    return util::Fail("SFTP 服务未连接");
  }
  auto info = client->Stat(path);
  if (!info) {
    return std::unexpected(info.error());
  }
  return stampOf(*info);
}

util::Result<transfer::SaveMethod> WriteBack(const TerminalSession& s, const std::string& path,
                                             const std::string& text) {
  if (s.isLocal()) {
    return transfer::SaveLocalFile(path, text);
  }
  auto client = clientOf(s);
  if (!client) {
    return util::Fail("SFTP 服务未连接");
  }
  return transfer::SaveRemoteFile(*client, path, text);
}

// The size matters for the consent question only; the limit text computes 5242880 / 1048576 = 5.
// None gives an empty text.
std::string RefusalText(ReadRefusal refusal, std::int64_t size) {
  switch (refusal) {
    case ReadRefusal::NotRegularFile:
      return "不是普通文件，无法编辑";
    case ReadRefusal::OverLimit:
      return "文件大小超过编辑上限 (最大允许 " + std::to_string(kRemoteEditLimit / 1048576) +
             " MB)";
    case ReadRefusal::NeedsConsent:
      return "文件较大 (" + sftp::FormatSize(size, false) + ")，确定要打开吗？";
    case ReadRefusal::None:
      break;
  }
  return {};
}

}  // namespace corvane::session
