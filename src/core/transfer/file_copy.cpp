/*
 * Copies one file to or from the remote side, split into byte ranges that separate lanes handle.
 * Each function creates the target first, then gives CopyInLanes a callback that opens both ends
 * of a lane and places them on its range. The callback refers to local variables, so it must not
 * be used after the function returns.
 */
#include "core/transfer/file_copy.h"

#include "core/transfer/lanes.h"
#include "core/transfer/local_file.h"

namespace corvane::transfer {

util::Status UploadFile(const CopyJob& job, const std::string& localPath,
                        const std::string& target) {
  // The source is opened before the target is created, so a missing local file leaves nothing
  // behind on the remote side.
  auto first = LocalFile::OpenForReading(localPath);
  if (!first) {
    return util::Fail("打开本地源文件失败", first.error());
  }
  auto created = job.client.Open(target, sftp::OpenMode::CreateNew);
  if (!created) {
    return util::Fail("创建远程目标文件失败", created.error());
  }
  // The size has to be read now, because lane 0 later moves this handle away.
  std::uint64_t size = (*first)->Size().value_or(0);
  OpenLane open = [&](int channel, std::uint64_t offset,
                      std::uint64_t length) -> util::Result<LaneEnds> {
    // Lane 0 takes over the handles opened above and the other lanes open their own, so the
    // callback can serve channel 0 only once.
    auto local = channel == 0 ? std::move(first) : LocalFile::OpenForReading(localPath);
    if (!local) {
      return util::Fail("打开本地源文件失败", local.error());
    }
    if (auto placed = (*local)->SetRange(offset, length); !placed) {
      return util::Fail("打开本地源文件失败", placed.error());
    }
    auto remote = channel == 0 ? std::move(created)
                               : job.client.Open(target, sftp::OpenMode::Update, channel);
    if (!remote) {
      return util::Fail("打开远程目标文件失败", remote.error());
    }
    (*remote)->SetRange(offset, length);
    return LaneEnds{std::move(*local), std::move(*remote)};
  };
  int lanes = LanesFor(job.client, size, job.maxChannels);
  return CopyInLanes(lanes, size, open, job.progress, job.task);
}

util::Status DownloadFile(const CopyJob& job, const std::string& remotePath, std::uint64_t size,
                          const std::string& target) {
  auto created = LocalFile::CreateNew(target);
  if (!created) {
    return util::Fail("创建本地文件失败", created.error());
  }
  OpenLane open = [&](int channel, std::uint64_t offset,
                      std::uint64_t length) -> util::Result<LaneEnds> {
    auto remote = job.client.Open(remotePath, sftp::OpenMode::Read, channel);
    if (!remote) {
      return util::Fail("打开远程文件失败", remote.error());
    }
    (*remote)->SetRange(offset, length);
    // Only lane 0 inherits the handle that created the file; the others reopen it by path, so
    // creation happens once.
    auto local = channel == 0 ? std::move(created) : LocalFile::OpenForWriting(target);
    if (!local) {
      return util::Fail("打开本地文件失败", local.error());
    }
    if (auto placed = (*local)->SetRange(offset, length); !placed) {
      return util::Fail("打开本地文件失败", placed.error());
    }
    // The source comes first and the destination second, the reverse of the upload's local and
    // remote ends.
    return LaneEnds{std::move(*remote), std::move(*local)};
  };
  int lanes = LanesFor(job.client, size, job.maxChannels);
  return CopyInLanes(lanes, size, open, job.progress, job.task);
}

}  // namespace corvane::transfer
