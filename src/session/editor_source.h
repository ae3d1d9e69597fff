#pragma once

#include <cstdint>
#include <string>

#include "core/transfer/save.h"
#include "core/util/error.h"
#include "core/util/timestamp.h"
#include "session/terminal_session.h"

// Reading and writing the file behind an editor, on the local disk or over the session's SFTP
// channel. Everything here blocks: background threads only.
namespace corvane::session {

// The largest remote file opened for editing, in bytes.
inline constexpr std::int64_t kRemoteEditLimit = 5 * 1024 * 1024;
// A local file larger than this is read only once the user agreed.
inline constexpr std::int64_t kLargeLocalFile = 50 * 1024 * 1024;

// What a file looked like when we read or wrote it: a change of either means someone else wrote
// it since.
struct FileStamp {
  std::int64_t size = 0;
  util::TimePoint modTime{};
  bool operator==(const FileStamp&) const = default;
};

// Why a file was not read; reading again cannot help with any of them but the last.
enum class ReadRefusal {
  None,
  NotRegularFile,  // a device, a pipe, a socket or a folder
  OverLimit,       // a remote file over kRemoteEditLimit
  NeedsConsent,    // a local file over kLargeLocalFile, not yet agreed to
};

struct ReadOutcome {
  ReadRefusal refusal = ReadRefusal::None;
  std::string content;
  FileStamp stamp;  // also for a refusal: its size tells how large the file is
};

// Reads the file at `path` when it is a regular file within the limits; a local special file is
// never opened in a way that could block (a pipe without a writer, a device without end).
util::Result<ReadOutcome> ReadForEditing(const TerminalSession& s, const std::string& path,
                                         bool largeAgreed);
util::Result<FileStamp> StampOf(const TerminalSession& s, const std::string& path);
util::Result<transfer::SaveMethod> WriteBack(const TerminalSession& s, const std::string& path,
                                             const std::string& text);

// The text a refusal shows in place of the file.
std::string RefusalText(ReadRefusal refusal, std::int64_t size);

}  // namespace corvane::session
