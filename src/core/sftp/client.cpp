/*
 * Carries out remote file operations as SFTP requests over a session on an existing SSH
 * connection. Public operations that send requests hold `mu` shared and check guards() first, so
 * they run side by side, while Close takes `mu` exclusively to wait for them. The lower-case
 * helpers stat, open and readDirectory neither lock nor check, and rely on their caller for both.
 * Files may be opened on extra channels, each with its own session created on first use; their
 * state is guarded by `channelsMu`, which is taken after `mu` when both are needed.
 */
#include "core/sftp/client.h"

#include <sys/stat.h>

#include <mutex>

#include "core/sftp/format_size.h"
#include "core/sftp/remote_path.h"

namespace corvane::sftp {
namespace {

using namespace protocol;
using util::Fail;

const char* kFileExists = "file already exists";

// For callers that expected data, so whatever status arrives, the result is an error.
template <class T>
util::Result<T> statusAsError(const Reply& reply) {
  auto status = ParseStatus(reply.body);
  if (!status) {
    return Fail("sftp: malformed status reply");
  }
  return std::unexpected(StatusError(*status));
}

// A reply that must be of `type` and parse with `parse`; a STATUS answer becomes its error.
template <class T>
util::Result<T> expectReply(const Session::Reply& reply, Type type,
                            std::optional<T> (*parse)(std::string_view), const char* what) {
  if (!reply) {
    return std::unexpected(reply.error());
  }
  if (reply->type == protocol::Status) {
    return statusAsError<T>(*reply);
  }
  // A reply of the wrong type is treated like one that does not parse.
  auto parsed = reply->type == type ? parse(reply->body) : std::nullopt;
  if (!parsed) {
    return Fail(std::string("sftp: malformed ") + what + " reply");
  }
  return *parsed;
}

util::Result<std::string> expectHandle(const Session::Reply& reply) {
  return expectReply<std::string>(reply, Handle, ParseHandle, "handle");
}

util::Result<FileAttrs> expectAttrs(const Session::Reply& reply) {
  return expectReply<FileAttrs>(reply, protocol::Attrs, ParseAttrs, "attributes");
}

}  // namespace

util::Result<std::unique_ptr<Client>> Client::NewClient(
    const std::shared_ptr<ssh::Connection>& rawClient, std::chrono::milliseconds timeout) {
  if (!rawClient) {
    return Fail("SSH 物理连接不能为空");
  }
  auto session = Session::Start(rawClient, timeout);
  if (!session) {
    return Fail("创建 SFTP 客户端子通道失败", session.error());
  }
  // The client keeps the timeout as well, for the sessions it starts later for extra channels.
  return std::unique_ptr<Client>(new Client(std::move(*session), rawClient, timeout));
}

Client::~Client() {
  (void)Close();
}

// The caller must hold `mu`, since Close sets `closed` under the exclusive lock.
util::Status Client::guards() const {
  if (closed) {
    return Fail("SFTP 连接已关闭");
  }
  if (!sftpClient) {
    return Fail("SFTP 客户端未初始化");
  }
  return {};
}

// Takes no lock, so that operations already holding `mu` can use it; locking again on the same
// thread could deadlock with a Close waiting in between.
util::Result<FileAttrs> Client::stat(Type type, const std::string& path) {
  return expectAttrs(sftpClient->Call(type, [&](PacketWriter& w) { w.String(path); }));
}

util::Status Client::simple(Type type, const std::string& path) {
  std::shared_lock lock(mu);
  if (auto ok = guards(); !ok) {
    return ok;
  }
  return ExpectOk(sftpClient->Call(type, [&](PacketWriter& w) { w.String(path); }));
}

util::Result<std::string> Client::GetWorkingDirectory() {
  std::shared_lock lock(mu);
  if (auto ok = guards(); !ok) {
    return std::unexpected(ok.error());
  }
  auto reply = sftpClient->Call(Realpath, [](PacketWriter& w) { w.String("."); });
  // The working directory is only a starting point, so a failed request or an unusable answer
  // gives the root rather than an error. Only a closed or missing session is reported.
  if (!reply || reply->type != Name) {
    return "/";
  }
  auto names = ParseName(reply->body, false);
  if (!names || names->empty() || (*names)[0].filename.empty()) {
    return "/";
  }
  return (*names)[0].filename;
}

util::Result<std::string> Client::RealPath(const std::string& path) {
  std::shared_lock lock(mu);
  if (auto ok = guards(); !ok) {
    return std::unexpected(ok.error());
  }
  auto reply = sftpClient->Call(Realpath, [&](PacketWriter& w) { w.String(path); });
  // Unlike GetWorkingDirectory, this reports failure. An error from the server or the session is
  // passed on; a name reply without a usable name ends at the general message below.
  if (reply && reply->type == Name) {
    auto names = ParseName(reply->body, false);
    if (names && !names->empty() && !(*names)[0].filename.empty()) {
      return (*names)[0].filename;
    }
  } else if (auto failed = ExpectOk(reply); !failed) {
    return std::unexpected(failed.error());
  }
  return util::Fail("解析远程路径失败: " + path);
}

// Returns the entries as the server sends them, "." and ".." included. The server answers in
// batches: with 100 names, then 50, then Eof, three Readdir calls give 150 entries.
util::Result<std::vector<NameEntry>> Client::readDirectory(const std::string& path) {
  auto handle = expectHandle(sftpClient->Call(Opendir, [&](PacketWriter& w) { w.String(path); }));
  if (!handle) {
    return std::unexpected(handle.error());
  }
  std::vector<NameEntry> all;
  util::Status outcome;
  for (;;) {
    auto reply = sftpClient->Call(Readdir, [&](PacketWriter& w) { w.String(*handle); });
    if (!reply) {
      outcome = std::unexpected(reply.error());
      break;
    }
    if (reply->type == protocol::Status) {
      auto status = ParseStatus(reply->body);
      // Eof is the normal end of a listing and leaves `outcome` a success; every other status is
      // an error.
      if (!status || status->code != Eof) {
        outcome =
            status ? std::unexpected(StatusError(*status)) : Fail("sftp: malformed status reply");
      }
      break;
    }
    auto names = reply->type == Name ? ParseName(reply->body, true) : std::nullopt;
    if (!names) {
      outcome = Fail("sftp: malformed name reply");
      break;
    }
    std::move(names->begin(), names->end(), std::back_inserter(all));
  }
  (void)ExpectOk(sftpClient->Call(protocol::Close, [&](PacketWriter& w) { w.String(*handle); }));
  // Checked only now so that the handle is given back to the server on failure too. Names gathered
  // before the failure are dropped, never returned as a full listing.
  if (!outcome) {
    return std::unexpected(outcome.error());
  }
  return all;
}

util::Result<std::vector<NameEntry>> Client::ReadDirectory(const std::string& path) {
  std::shared_lock lock(mu);
  if (auto ok = guards(); !ok) {
    return std::unexpected(ok.error());
  }
  auto names = readDirectory(path);
  if (names) {
    std::erase_if(*names,
                  [](const NameEntry& n) { return n.filename == "." || n.filename == ".."; });
  }
  return names;
}

util::Result<std::vector<FileEntry>> Client::ListDirectory(const std::string& path) {
  std::shared_lock lock(mu);
  if (auto ok = guards(); !ok) {
    return std::unexpected(ok.error());
  }
  std::string dir = CleanPath(path.empty() ? "/" : path);
  auto names = readDirectory(dir);
  if (!names) {
    return Fail("读取远程目录失败 (" + dir + ")", names.error());
  }
  std::vector<FileEntry> entries;
  // Holds indices rather than pointers, because `entries` may reallocate while it grows.
  std::vector<std::pair<size_t, Session::Pending>> linkTargets;
  for (const auto& n : *names) {
    // A name that is empty or holds a separator would point somewhere else than the row says.
    if (n.filename.empty() || n.filename == "." || n.filename == ".." ||
        n.filename.find('/') != std::string::npos) {
      continue;
    }
    entries.push_back(MakeEntry(dir, n.filename, n.attrs));
    // The listing describes the link itself, so whether it leads to a directory takes a Stat,
    // which follows it.
    if (!n.attrs.IsDir() && n.attrs.IsSymlink()) {
      std::string target = entries.back().Path;
      linkTargets.emplace_back(
          entries.size() - 1,
          sftpClient->Send(protocol::Stat, [&](PacketWriter& w) { w.String(target); }));
    }
  }
  // The link targets were asked for all at once; one round trip covers them all.
  for (auto& [index, reply] : linkTargets) {
    auto attrs = expectAttrs(reply.get());
    FileEntry& e = entries[index];
    // A dangling link, or a target that cannot be examined, stays in the list as a non-directory.
    e.IsDir = attrs && attrs->IsDir();
    // The size text depends on IsDir, which may just have changed.
    e.SizeHuman = FormatSize(e.Size, e.IsDir);
  }
  // Sorting moves the entries and would make the stored indices wrong, so it waits until every
  // reply is in.
  SortEntries(entries);
  return entries;
}

util::Result<std::unique_ptr<File>> Client::open(const std::string& path, uint32_t flags,
                                                 const std::shared_ptr<Session>& session) {
  auto handle = expectHandle(session->Call(
      protocol::Open, [&](PacketWriter& w) { w.String(path).U32(flags).Attrs(FileAttrs{}); }));
  if (!handle) {
    return std::unexpected(handle.error());
  }
  // The file shares ownership of the session its handle belongs to; a handle means nothing on
  // another session.
  return std::make_unique<File>(session, std::move(*handle));
}

util::Result<std::unique_ptr<File>> Client::OpenFile(const std::string& path) {
  return Open(path, OpenMode::Read);
}

util::Result<std::unique_ptr<File>> Client::CreateFile(const std::string& path) {
  return Open(path, OpenMode::Replace);
}

util::Result<std::unique_ptr<File>> Client::Open(const std::string& path, OpenMode mode,
                                                 int channel) {
  std::shared_lock lock(mu);
  if (auto ok = guards(); !ok) {
    return std::unexpected(ok.error());
  }
  uint32_t flags = kRead;
  // CreateNew fails when the path exists, Update writes into an existing file without creating or
  // emptying it, and Replace creates the file or empties the old one.
  switch (mode) {
    case OpenMode::Read:
      break;
    case OpenMode::CreateNew:
      flags = kWrite | kCreate | kExclusive;
      break;
    case OpenMode::Update:
      flags = kWrite;
      break;
    case OpenMode::Replace:
      flags = kWrite | kCreate | kTruncate;
      break;
  }
  return open(path, flags, sessionFor(channel));
}

std::chrono::steady_clock::duration Client::RoundTrip() const {
  // Reads without taking `mu`; a client with no session reports zero.
  return sftpClient ? sftpClient->RoundTrip() : std::chrono::steady_clock::duration{};
}

// Opening a session takes several round trips, so it happens without channelsMu held; a second
// caller for the same channel waits for the first one's outcome instead of opening another.
std::shared_ptr<Session> Client::sessionFor(int channel) {
  // Channel 0 and any number out of range mean the main session. Extra channels start at 1, so
  // channel 1 is slot 0 of the array.
  if (channel <= 0 || channel >= kMaxChannels) {
    return sftpClient;
  }
  ExtraChannel& extra = extraChannels[static_cast<size_t>(channel - 1)];
  {
    std::unique_lock lock(channelsMu);
    channelOpened.wait(lock, [&] { return extra.state != ExtraChannel::State::Opening; });
    if (extra.state == ExtraChannel::State::Ready) {
      return extra.session;
    }
    // A failed channel is not tried again; its later files use the main session.
    if (extra.state == ExtraChannel::State::Failed) {
      return sftpClient;
    }
    // Claims the channel while the lock is still held, so that only one caller goes on to start a
    // session.
    extra.state = ExtraChannel::State::Opening;
  }
  // The connection is not kept alive by the client. When it is gone, the channel counts as failed.
  auto raw = connection.lock();
  auto started = raw ? Session::Start(raw, timeout) : Fail("SSH 物理连接不能为空");
  {
    // Changing the state under the lock keeps a waiter from missing the notification between its
    // check and its sleep.
    std::lock_guard lock(channelsMu);
    extra.state = started ? ExtraChannel::State::Ready : ExtraChannel::State::Failed;
    if (started) {
      extra.session = *started;
    }
  }
  channelOpened.notify_all();
  return started ? *started : sftpClient;
}

util::Status Client::CreateEmptyFile(const std::string& path) {
  std::shared_lock lock(mu);
  if (auto ok = guards(); !ok) {
    return ok;
  }
  // Lstat also finds a dangling link, and gives the caller the AlreadyExists kind. If it fails for
  // whatever reason the open goes ahead, and the exclusive flag still refuses a path that appeared
  // in the meantime.
  if (stat(protocol::Lstat, path)) {
    return Fail(kFileExists, util::ErrorKind::AlreadyExists);
  }
  auto file = open(path, kWrite | kCreate | kExclusive, sftpClient);
  if (!file) {
    return std::unexpected(file.error());
  }
  return (*file)->Close();
}

util::Result<std::string> Client::ReadFile(const std::string& path, std::int64_t limit) {
  std::shared_lock lock(mu);
  if (auto ok = guards(); !ok) {
    return std::unexpected(ok.error());
  }
  auto file = open(path, kRead, sftpClient);
  if (!file) {
    return Fail("打开远程文件失败", file.error());
  }
  std::string content;
  std::string chunk(64 << 10, '\0');
  // Reads up to one byte beyond the limit, which tells a file of exactly that size from a larger
  // one. With a limit of 1048576, a full buffer leads to one more read of 1 byte: no data means
  // the file fits, a byte means it is too large.
  while (static_cast<std::int64_t>(content.size()) <= limit) {
    // Cannot underflow, as the loop condition keeps the content within the limit, so at least 1
    // byte is requested.
    size_t want = std::min<size_t>(chunk.size(), static_cast<size_t>(limit) + 1 - content.size());
    auto n = (*file)->Read(chunk.data(), want);
    if (!n) {
      return Fail("读取远程文件内容失败", n.error());
    }
    if (*n == 0) {
      break;
    }
    content.append(chunk.data(), *n);
  }
  if (static_cast<std::int64_t>(content.size()) > limit) {
    return Fail("文件大小超过编辑上限 (最大允许 " + std::to_string(limit / 1048576) + " MB)");
  }
  return content;
}

util::Status Client::WriteFile(const std::string& path, std::string_view content) {
  std::shared_lock lock(mu);
  if (auto ok = guards(); !ok) {
    return ok;
  }
  auto file = open(path, kWrite | kCreate | kTruncate, sftpClient);
  if (!file) {
    return Fail("创建远程文件失败", file.error());
  }
  auto written = (*file)->Write(content);
  // Success needs both steps, so Sync is skipped once the write has failed and the write's error
  // is the one reported.
  util::Status synced = written ? (*file)->Sync() : util::Status{};
  if (!written) {
    return Fail("写入远程文件失败", written.error());
  }
  if (!synced) {
    return Fail("写入远程文件失败", synced.error());
  }
  return {};
}

util::Status Client::Remove(const std::string& path) {
  return simple(protocol::Remove, path);
}

util::Status Client::RemoveDirectory(const std::string& path) {
  return simple(Rmdir, path);
}

util::Status Client::Mkdir(const std::string& path) {
  std::shared_lock lock(mu);
  if (auto ok = guards(); !ok) {
    return ok;
  }
  // Asking first lets the caller see AlreadyExists instead of whatever status the server gives for
  // a taken name.
  if (stat(protocol::Lstat, path)) {
    return Fail(kFileExists, util::ErrorKind::AlreadyExists);
  }
  return ExpectOk(sftpClient->Call(protocol::Mkdir,
                                   [&](PacketWriter& w) { w.String(path).Attrs(FileAttrs{}); }));
}

util::Result<FileInfo> Client::info(Type type, const std::string& path) {
  std::shared_lock lock(mu);
  if (auto ok = guards(); !ok) {
    return std::unexpected(ok.error());
  }
  auto attrs = stat(type, path);
  if (!attrs) {
    return std::unexpected(attrs.error());
  }
  // A server may leave attributes out. Without permissions the file type is unknown and the entry
  // counts as regular; HasOwner tells whether Uid and Gid were sent at all. The mask drops the
  // type bits: 0100644 becomes 0644.
  return FileInfo{
      .ModTime = std::chrono::system_clock::from_time_t(static_cast<std::time_t>(attrs->mtime)),
      .Size = static_cast<std::int64_t>(attrs->size),
      .IsDir = attrs->IsDir(),
      .IsLink = attrs->IsSymlink(),
      .IsRegular = (attrs->flags & protocol::kAttrPermissions) == 0 || S_ISREG(attrs->permissions),
      .Permissions = attrs->permissions & 07777,
      .HasOwner = (attrs->flags & protocol::kAttrUidGid) != 0,
      .Uid = attrs->uid,
      .Gid = attrs->gid};
}

util::Result<FileInfo> Client::Stat(const std::string& path) {
  return info(protocol::Stat, path);
}

// Describes a link itself, where Stat follows it to its target.
util::Result<FileInfo> Client::Lstat(const std::string& path) {
  return info(protocol::Lstat, path);
}

util::Status Client::SetPermissions(const std::string& path, std::uint32_t permissions) {
  std::shared_lock lock(mu);
  if (auto ok = guards(); !ok) {
    return ok;
  }
  // Only the permissions flag is set, so size, owner and times are not part of the request. Type
  // bits are masked off: 0100755 is sent as 0755.
  FileAttrs attrs{.flags = kAttrPermissions, .permissions = permissions & 07777};
  return ExpectOk(sftpClient->Call(Setstat, [&](PacketWriter& w) { w.String(path).Attrs(attrs); }));
}

util::Status Client::Rename(const std::string& oldPath, const std::string& newPath) {
  std::shared_lock lock(mu);
  if (auto ok = guards(); !ok) {
    return ok;
  }
  auto fields = [&](PacketWriter& w) { w.String(oldPath).String(newPath); };
  // The OpenSSH extension replaces an existing target in one step, as rename(2) does. Without it
  // the plain request is sent, and the server decides what happens to an existing target.
  if (sftpClient->HasExtension("posix-rename@openssh.com")) {
    return ExpectOk(sftpClient->SendExtended("posix-rename@openssh.com", fields).get());
  }
  return ExpectOk(sftpClient->Call(protocol::Rename, fields));
}

util::Status Client::RenameNoReplace(const std::string& oldPath, const std::string& newPath) {
  std::shared_lock lock(mu);
  if (auto ok = guards(); !ok) {
    return ok;
  }
  // Uses the plain request even when the extension is offered, because the extension would
  // overwrite the target. Keeping an existing target rests on the server refusing the rename.
  return ExpectOk(sftpClient->Call(protocol::Rename,
                                   [&](PacketWriter& w) { w.String(oldPath).String(newPath); }));
}

// Also run by the destructor after an explicit call, so it has to work when repeated.
util::Status Client::Close() {
  // Ending the channel first fails the requests of operations still running, so the wait for
  // them below is short even when the server has stopped answering.
  if (sftpClient) {
    sftpClient->Close();
  }
  closeExtraChannels();
  // Waits until every operation holding the shared lock has finished.
  std::unique_lock lock(mu);
  // From here guards() turns new operations away, so no further channel can be opened and the
  // second pass below finds them all.
  closed = true;
  lock.unlock();
  closeExtraChannels();  // one opened while the first pass ran
  return {};
}

void Client::closeExtraChannels() {
  // The sessions are copied under the lock and closed outside it, so a slow close does not hold up
  // a sessionFor call that needs `channelsMu` to finish.
  std::vector<std::shared_ptr<Session>> open;
  {
    std::lock_guard lock(channelsMu);
    for (const auto& extra : extraChannels) {
      if (extra.session) {
        open.push_back(extra.session);
      }
    }
  }
  for (const auto& session : open) {
    session->Close();
  }
}

}  // namespace corvane::sftp
