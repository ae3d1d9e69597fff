#pragma once

#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/sftp/file.h"
#include "core/sftp/file_entry.h"
#include "core/sftp/session.h"
#include "core/ssh/connection_io.h"
#include "core/util/error.h"

namespace corvane::sftp {

// What Stat reports of an entry (links followed), or Lstat (the link itself).
struct FileInfo {
  util::TimePoint ModTime{};
  std::int64_t Size = 0;
  bool IsDir = false;
  bool IsLink = false;
  // False only when the server names another type (a device, a pipe, a socket, a folder).
  bool IsRegular = true;
  std::uint32_t Permissions = 0;  // the permission bits of st_mode (07777)
  bool HasOwner = false;          // the server told Uid and Gid
  std::uint32_t Uid = 0;
  std::uint32_t Gid = 0;
};

// How Open opens a file.
enum class OpenMode {
  Read,
  CreateNew,  // fails when the path exists
  Update,     // writes into an existing file, keeping what is not overwritten
  Replace,    // creates, or truncates an existing file
};

// The file operations the rest of the program needs, over one SFTP session. Operations run
// concurrently (many requests in flight on the one session); Close waits for those running.
// Copies of large files may spread over a few more sessions on the same SSH connection, each
// with its own channel window, opened on first use and closed with the client.
class Client {
 public:
  // The client's own session and the extra ones together.
  static constexpr int kMaxChannels = 4;

  // `timeout` bounds the set-up and is every request's time limit (see Session::Pending).
  static util::Result<std::unique_ptr<Client>> NewClient(
      const std::shared_ptr<ssh::Connection>& rawClient,
      std::chrono::milliseconds timeout = kRequestTimeout);

  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // The absolute form of "."; "/" when the server cannot say.
  util::Result<std::string> GetWorkingDirectory();

  // The absolute path with links resolved, as the server names it.
  util::Result<std::string> RealPath(const std::string& path);

  // Directories first, then by lower-cased name; "." and ".." left out.
  util::Result<std::vector<FileEntry>> ListDirectory(const std::string& path);

  // The entries of one directory as the server lists them: unsorted, links not followed, "."
  // and ".." left out, and no request beyond the listing itself.
  util::Result<std::vector<protocol::NameEntry>> ReadDirectory(const std::string& path);

  // Streams to use outside the lock; they fail once the client is closed.
  util::Result<std::unique_ptr<File>> OpenFile(const std::string& path);
  util::Result<std::unique_ptr<File>> CreateFile(const std::string& path);
  // `channel` 0 is the client's own session; 1 to kMaxChannels - 1 name the extra sessions,
  // opened here when first asked for. A channel that cannot be opened falls back to session 0,
  // so a stream is had either way.
  util::Result<std::unique_ptr<File>> Open(const std::string& path, OpenMode mode, int channel = 0);

  // How long a small request took on the client's own session when it was new.
  std::chrono::steady_clock::duration RoundTrip() const;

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
  util::Result<FileInfo> Lstat(const std::string& path);
  // Sets the permission bits (07777) of the entry.
  util::Status SetPermissions(const std::string& path, std::uint32_t permissions);
  // Replaces an existing target where the server can do that atomically.
  util::Status Rename(const std::string& oldPath, const std::string& newPath);
  // Never replaces: the protocol's own rename refuses an existing target.
  util::Status RenameNoReplace(const std::string& oldPath, const std::string& newPath);

  util::Status Close();

 private:
  // An extra session: opened at most once, on first use; Failed sends its work to session 0.
  struct ExtraChannel {
    enum class State { Idle, Opening, Ready, Failed } state = State::Idle;
    std::shared_ptr<Session> session;
  };

  Client(std::shared_ptr<Session> session, std::weak_ptr<ssh::Connection> connection,
         std::chrono::milliseconds timeout)
      : connection(std::move(connection)), sftpClient(std::move(session)), timeout(timeout) {}
  util::Status guards() const;
  std::shared_ptr<Session> sessionFor(int channel);
  void closeExtraChannels();
  util::Result<std::unique_ptr<File>> open(const std::string& path, uint32_t flags,
                                           const std::shared_ptr<Session>& session);
  util::Result<protocol::FileAttrs> stat(protocol::Type type, const std::string& path);
  util::Result<FileInfo> info(protocol::Type type, const std::string& path);
  util::Result<std::vector<protocol::NameEntry>> readDirectory(const std::string& path);
  util::Status simple(protocol::Type type, const std::string& path);

  std::weak_ptr<ssh::Connection> connection;  // not owned: the SSH client closes it
  std::shared_ptr<Session> sftpClient;
  std::chrono::milliseconds timeout;
  std::shared_mutex mu;
  bool closed = false;

  std::mutex channelsMu;  // guards extraChannels
  std::condition_variable channelOpened;
  std::array<ExtraChannel, kMaxChannels - 1> extraChannels;
};

}  // namespace corvane::sftp
