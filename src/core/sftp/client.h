#pragma once

#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/sftp/file.h"
#include "core/sftp/file_entry.h"
#include "core/sftp/session.h"
#include "core/ssh/connection_io.h"
#include "core/util/error.h"

namespace corvane::sftp {

// What Stat reports of an entry, links followed.
struct FileInfo {
  util::TimePoint ModTime{};
  std::int64_t Size = 0;
  bool IsDir = false;
};

// The file operations the rest of the program needs, over one SFTP session. Operations run
// concurrently (many requests in flight on the one session); Close waits for those running.
class Client {
 public:
  // `timeout` bounds the set-up and is every request's time limit (see Session::Pending).
  static util::Result<std::unique_ptr<Client>> NewClient(
      const std::shared_ptr<ssh::Connection>& rawClient,
      std::chrono::milliseconds timeout = kRequestTimeout);

  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // The absolute form of "."; "/" when the server cannot say.
  util::Result<std::string> GetWorkingDirectory();

  // Directories first, then by lower-cased name; "." and ".." left out.
  util::Result<std::vector<FileEntry>> ListDirectory(const std::string& path);

  // Streams to use outside the lock; they fail once the client is closed.
  util::Result<std::unique_ptr<File>> OpenFile(const std::string& path);
  util::Result<std::unique_ptr<File>> CreateFile(const std::string& path);

  // Never overwrites: an existing path is ErrorKind::AlreadyExists.
  util::Status CreateEmptyFile(const std::string& path);

  // The whole content, refused when longer than `limit` bytes.
  util::Result<std::string> ReadFile(const std::string& path, std::int64_t limit);

  // Replaces the content and asks the server to put it on disk before answering.
  util::Status WriteFile(const std::string& path, std::string_view content);

  util::Status Remove(const std::string& path);
  util::Status RemoveDirectory(const std::string& path);
  // One level; an existing path is ErrorKind::AlreadyExists.
  util::Status Mkdir(const std::string& path);
  util::Result<FileInfo> Stat(const std::string& path);
  // Replaces an existing target where the server can do that atomically.
  util::Status Rename(const std::string& oldPath, const std::string& newPath);

  util::Status Close();

 private:
  explicit Client(std::shared_ptr<Session> session) : sftpClient(std::move(session)) {}
  util::Status guards() const;
  util::Result<std::unique_ptr<File>> open(const std::string& path, uint32_t flags);
  util::Result<protocol::FileAttrs> stat(protocol::Type type, const std::string& path);
  util::Result<std::vector<protocol::NameEntry>> readDirectory(const std::string& path);
  util::Status simple(protocol::Type type, const std::string& path);

  std::shared_ptr<Session> sftpClient;
  std::shared_mutex mu;
  bool closed = false;
};

}  // namespace corvane::sftp
